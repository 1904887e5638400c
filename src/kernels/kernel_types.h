#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kernels {

// One pattern or one captured block: 3 s of unsigned 8-bit mono at 6144 Hz; silence is 0x80.
inline constexpr std::size_t BlockSamples = 18432;
inline constexpr std::uint32_t SampleRateHz = 6144;
inline constexpr std::uint8_t SilenceSample = 0x80;
using PatternSamples = std::array<std::uint8_t, BlockSamples>;

// Rise bits of a block, earliest sample in the most significant bit of the whole code.
inline constexpr std::size_t EncodedBytes = BlockSamples / 8;
using EncodedSignal = std::array<std::uint8_t, EncodedBytes>;

// Entry b: the number of zero bits in b.
using AgreementTable = std::array<std::uint8_t, 256>;

struct ComparisonStats {
  std::uint32_t sum = 0;
  std::uint16_t min = 0;
  std::uint16_t max = 0;

  bool operator==(const ComparisonStats&) const = default;
};

// Up to three patterns take part in one comparison; slot 1 is index 0.
inline constexpr std::size_t PatternSlots = 3;
using PatternCodes = std::array<EncodedSignal, PatternSlots>;
using SlotStats = std::array<ComparisonStats, PatternSlots>;

// Where a long comparison lets pending interrupts in. The poll may unwind through the kernel, so
// the kernels hold nothing across it that unwinding would leak.
struct SafePoint {
  void (*poll)(void* context) = nullptr;
  void* context = nullptr;

  void operator()() const {
    if (poll != nullptr) {
      poll(context);
    }
  }
};

// Everything one comparison call reads and writes. Every kernel leaves `history_code` equal to the
// `live_code` it found and `live_code` with unspecified content; a kernel for n patterns compares
// slots 1 to n and writes only their `slot_stats`.
struct ComparisonData {
  EncodedSignal& live_code;
  EncodedSignal& history_code;
  const PatternCodes& pattern_codes;
  const AgreementTable& agreement_table;
  SlotStats& slot_stats;
  SafePoint safe_point = {};
};

}  // namespace kernels
