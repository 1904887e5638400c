#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/kernel_types.h"
#include "pc/cpu.h"

namespace state {

using kernels::AgreementTable;
using kernels::ComparisonStats;
using kernels::EncodedSignal;
using kernels::PatternSamples;

inline constexpr std::size_t RemarkCapacity = 15;

// An operator's note: only the first `length` characters count.
struct Remark {
  std::uint8_t length = 0;
  std::array<char, RemarkCapacity> text{};
};

constexpr Remark make_remark(const char (&text)[10]) {
  Remark remark;
  remark.length = 9;
  for (std::size_t i = 0; i < 9; ++i) {
    remark.text[i] = text[i];
  }
  return remark;
}

struct DspVersion {
  std::uint8_t major = 0;
  std::uint8_t minor = 0;
};

// Mixer registers 0x04 to 0x46, saved at start-up and written back at exit.
inline constexpr std::uint8_t FirstSavedMixerRegister = 0x04;
inline constexpr std::size_t SavedMixerRegisters = 0x46 - FirstSavedMixerRegister + 1;
inline constexpr std::size_t TimeTextLength = 19;

// Every variable, table and buffer of the program, in one record at a fixed place in memory.
struct AppState {
  // Transfer engine: the DMA buffers, first so that they sit on a known 64 KiB page.
  std::array<PatternSamples, 2> sample_buffers = [] {  // the first is pattern_buffer
    std::array<PatternSamples, 2> buffers{};
    for (PatternSamples& buffer : buffers) {
      buffer.fill(kernels::SilenceSample);
    }
    return buffers;
  }();

  // Start-up: the card found (the first five fields are its configuration), the processor,
  // and what exit restores.
  std::uint16_t sb_base_port = 0x220;
  DspVersion dsp_version{};
  std::uint16_t sb_irq = 0;
  std::uint8_t irq_vector = 0;
  std::uint16_t sb_dma8 = 0;
  std::uint8_t has_mmx = 0;
  pc::InterruptHandler saved_card_vector = nullptr;
  std::array<std::uint8_t, SavedMixerRegisters> saved_mixer_regs{};
  std::uintptr_t foreground_context = 0;

  // Mixer settings: the operator's input and its level.
  std::uint8_t signal_source = 1;  // 0 Line-In, 1 CD, 2 Microphone
  std::uint8_t volume = 28;

  // Main menu and remark editor.
  std::uint8_t patterns_present = 0;
  std::uint8_t comparison_mask = 7;
  std::uint16_t menu_cursor = 0;
  std::array<Remark, 3> remarks{make_remark("Pattern-1"), make_remark("Pattern-2"),
                                make_remark("Pattern-3")};

  // Pattern files.
  std::uint16_t file_handle = 0;

  // Flags between the card's handlers and the foreground.
  std::uint8_t transfer_direction = 0;
  std::uint8_t transfer_done = 0;
  std::uint8_t block_counter = 0;
  std::uint8_t block_ready = 0;
  std::uint16_t monitor_key = 0;

  // Live comparison.
  std::array<std::uint16_t, 3> detection_counts{};
  std::uint8_t comparison_threshold = 27;
  std::uint8_t check_files_enabled = 0;
  std::uint16_t timing_start_ticks = 0;
  std::array<char, TimeTextLength> time_text{};

  // Comparison kernels: history_code lies directly above live_code.
  EncodedSignal live_code{};
  EncodedSignal history_code{};
  std::array<EncodedSignal, 3> pattern_codes{};
  AgreementTable agreement_table{};
  std::array<ComparisonStats, 3> slot_stats{};

  // Pseudo-random words.
  std::uint16_t random_state = 0x0F0F;
};

// Physical placement: paragraph-aligned, with last_block_copy directly after the record.
inline constexpr std::uint32_t AppStateAddress = 0x10000;
inline constexpr std::uint32_t LastBlockCopyAddress = AppStateAddress + sizeof(AppState);
inline constexpr std::uint32_t DmaPageSize = 0x10000;

static_assert(AppStateAddress % 16 == 0);
static_assert(std::is_standard_layout_v<AppState>);
static_assert(std::is_trivially_destructible_v<AppState>);
static_assert(offsetof(AppState, history_code) == offsetof(AppState, live_code) +
                                                      sizeof(EncodedSignal));
static_assert((AppStateAddress + offsetof(AppState, sample_buffers)) / DmaPageSize ==
                  (AppStateAddress + offsetof(AppState, sample_buffers) +
                   sizeof(AppState::sample_buffers) - 1) / DmaPageSize,
              "the capture buffer must not cross a 64 KiB page");
static_assert(LastBlockCopyAddress + kernels::BlockSamples <= 0xA0000,
              "the program must fit in conventional memory");

// Builds the record with its start values, as loading the program does.
void load_app_state();
AppState& app();
// The area after the program's memory, made usable at start-up.
void make_last_block_copy_available();
PatternSamples& last_block_copy();

}  // namespace state
