#include "kernels/word64_comparison.h"

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "kernels/comparison_passes.h"

namespace kernels::word64 {

namespace {

static_assert(std::endian::native == std::endian::little,
              "codes are little-endian numbers read a 64-bit word at a time");

constexpr std::size_t CodeWords = EncodedBytes / 8;
constexpr std::size_t LiveIterationWords = 8;
constexpr std::size_t HistoryIterationWords = 4;
constexpr std::size_t SubtotalWords = 2;

// Four stages of a quarter of the passes each; every stage starts the shift a quarter of the
// live code higher, since the bits below can no longer reach the history.
constexpr std::size_t StagePasses = ComparisonPasses / 4;
constexpr std::size_t StageWords = CodeWords / 4;

inline std::uint64_t load_word(const std::uint8_t* code, std::size_t word) {
  std::uint64_t value;
  std::memcpy(&value, code + 8 * word, sizeof value);
  return value;
}

inline void store_word(std::uint8_t* code, std::size_t word, std::uint64_t value) {
  std::memcpy(code + 8 * word, &value, sizeof value);
}

inline std::uint64_t shift_word(std::uint8_t* code, std::size_t word, std::uint64_t& carry) {
  const std::uint64_t value = load_word(code, word);
  const std::uint64_t shifted = (value << 1) | carry;
  carry = value >> 63;
  store_word(code, word, shifted);
  return shifted;
}

// The eight bytes of one difference, two at a time from the low 32 bits.
inline unsigned count_word(std::uint64_t difference, const AgreementTable& agreement_table) {
  unsigned count = 0;
  for (int pair = 0; pair < 4; ++pair) {
    const auto low_bits = static_cast<std::uint32_t>(difference);
    count += agreement_table[low_bits & 0xFF];
    count += agreement_table[(low_bits >> 8) & 0xFF];
    difference >>= 16;
  }
  return count;
}

template <std::size_t PatternCount>
void compare_patterns(const ComparisonData& data) {
  std::uint8_t* live = data.live_code.data();
  std::uint8_t* history = data.history_code.data();
  const AgreementTable& agreement_table = data.agreement_table;
  std::array<ComparisonStats, PatternCount> stats;
  for (ComparisonStats& slot : stats) {
    start_statistics(slot);
  }
  // The bit that leaves the top of the history re-enters at the bottom of the shifted stretch,
  // where it can never come back into the history within the call.
  std::uint64_t history_top = 0;
  for (std::size_t pass = 1; pass <= ComparisonPasses; ++pass) {
    std::uint64_t carry = history_top;
    for (std::size_t word = (pass - 1) / StagePasses * StageWords; word < CodeWords;
         word += LiveIterationWords) {
      for (std::size_t lane = 0; lane < LiveIterationWords; ++lane) {
        shift_word(live, word + lane, carry);
      }
    }
    std::array<unsigned, PatternCount> pass_totals{};
    for (std::size_t word = 0; word < CodeWords; word += HistoryIterationWords) {
      std::array<std::uint64_t, HistoryIterationWords> window;
      for (std::size_t lane = 0; lane < HistoryIterationWords; ++lane) {
        window[lane] = shift_word(history, word + lane, carry);
      }
      for (std::size_t slot = 0; slot < PatternCount; ++slot) {
        const std::uint8_t* pattern = data.pattern_codes[slot].data();
        // Each 16-byte subtotal is at most 128 and fits the 8 bits it is kept in.
        for (std::size_t half = 0; half < HistoryIterationWords; half += SubtotalWords) {
          std::uint8_t subtotal = 0;
          for (std::size_t lane = half; lane < half + SubtotalWords; ++lane) {
            const std::uint64_t difference = window[lane] ^ load_word(pattern, word + lane);
            subtotal =
                static_cast<std::uint8_t>(subtotal + count_word(difference, agreement_table));
          }
          pass_totals[slot] += subtotal;
        }
      }
    }
    history_top = carry;
    for (std::size_t slot = 0; slot < PatternCount; ++slot) {
      add_agreement_count(stats[slot], static_cast<std::uint16_t>(pass_totals[slot]));
    }
    if (pass % SafePointPasses == 0) {
      data.safe_point();
    }
  }
  for (std::size_t slot = 0; slot < PatternCount; ++slot) {
    data.slot_stats[slot] = stats[slot];
  }
}

}  // namespace

void compare_one_pattern(const ComparisonData& data) {
  compare_patterns<1>(data);
}
void compare_two_patterns(const ComparisonData& data) {
  compare_patterns<2>(data);
}
void compare_three_patterns(const ComparisonData& data) {
  compare_patterns<3>(data);
}

}  // namespace kernels::word64
