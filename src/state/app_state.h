#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "kernels/kernel_types.h"
#include "kernels/noise_generator.h"
#include "pc/service_types.h"
#include "state/voice_prompt_samples.h"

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
// "checkK\MMDDHHMM.wav", room for a "-N" that keeps names apart, and the zero.
inline constexpr std::size_t CheckFilePathCapacity = 24;

inline constexpr std::size_t RecordLeadInSamples = 256;
inline constexpr std::size_t MonitorHalfSamples = 240;
inline constexpr std::size_t MonitorFrameSamples = 2 * MonitorHalfSamples;
inline constexpr std::uint8_t SilentSample = 0x80;
// Bit k of a pattern mask stands for pattern k+1.
inline constexpr std::uint8_t AllPatternsMask = 0x07;

constexpr std::array<std::uint8_t, RecordLeadInSamples> silent_lead_in() {
  std::array<std::uint8_t, RecordLeadInSamples> samples{};
  samples.fill(SilentSample);
  return samples;
}

// Pattern files: the one header every sound file gets, and the three names.
inline constexpr std::size_t WavHeaderBytes = 44;
using WavHeader = std::array<std::uint8_t, WavHeaderBytes>;
inline constexpr std::size_t PatternFileNameLength = 13;  // "patternN.wav" and its zero
using PatternFileName = std::array<char, PatternFileNameLength>;

// RIFF/WAVE, PCM, mono, 6144 Hz, 8 bits, 18,432 data bytes; little-endian.
inline constexpr WavHeader WavHeaderTemplate{
    'R',  'I',  'F',  'F',  0x24, 0x48, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
    ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x00, 0x18, 0x00, 0x00, 0x00, 0x18,
    0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 'd',  'a',  't',  'a',  0x00, 0x48, 0x00, 0x00};

enum class SignalSource : std::uint8_t { LineIn = 0, Cd = 1, Microphone = 2 };
enum class TransferDirection : std::uint8_t { Record = 0, Play = 1 };

// The transfer engine's DMA buffers, first in the record so that they sit on a known 64 KiB
// page. A recording starts at record_lead_in: its first samples are lost to the card's settling.
struct TransferBuffers {
  std::array<std::uint8_t, RecordLeadInSamples> record_lead_in = silent_lead_in();
  // The first is pattern_buffer; at load both hold the voice prompt.
  std::array<PatternSamples, 2> sample_buffers = voice_prompt_buffers();
  // The signal monitor's capture ring of two halves.
  std::array<std::uint8_t, 2 * MonitorHalfSamples> monitor_ring{};
};

// The card found at start-up.
struct SoundCardConfig {
  std::uint16_t sb_base_port = 0x220;
  DspVersion dsp_version{};
  std::uint16_t sb_irq = 0;
  std::uint8_t irq_vector = 0;
  std::uint16_t sb_dma8 = 0;
};

// Start-up: the processor found, and what exit restores.
struct StartupFindings {
  std::uint8_t has_mmx = 0;
  pc::InterruptHandler saved_card_vector = nullptr;
  std::array<std::uint8_t, SavedMixerRegisters> saved_mixer_regs{};
};

// Mixer settings: the operator's input and its level, set from the monitor and the comparison.
struct InputChoice {
  SignalSource signal_source = SignalSource::Cd;
  std::uint8_t volume = 28;
};

// Main menu and remark editor.
struct MenuState {
  std::uint8_t patterns_present = 0;
  std::uint8_t comparison_mask = AllPatternsMask;
  std::uint16_t menu_cursor = 0;
  std::array<Remark, 3> remarks{make_remark("Pattern-1"), make_remark("Pattern-2"),
                                make_remark("Pattern-3")};
};

// Pattern files and the other files the program writes.
struct FileState {
  std::uint16_t file_handle = 0;
  WavHeader wav_header_template = WavHeaderTemplate;
  std::array<PatternFileName, 3> pattern_file_names{PatternFileName{"pattern1.wav"},
                                                    PatternFileName{"pattern2.wav"},
                                                    PatternFileName{"pattern3.wav"}};
};

// Flags between the card's handlers and the foreground: a handler sets, the foreground polls.
struct TransferFlags {
  TransferDirection transfer_direction = TransferDirection::Record;
  std::uint8_t transfer_done = 0;
  std::uint8_t block_counter = 0;
  std::uint8_t block_ready = 0;
};

// The signal monitor: its two display aids, the key word its handler accepted, and the frame
// it shows with what it drew of the frame before.
struct MonitorState {
  std::uint8_t filter_toggle = 1;    // bit 0 set: Filter on
  std::uint8_t red_line_toggle = 0;  // bit 0 set: Red line on
  std::uint16_t monitor_key = 0;     // (scan code << 8) | character; 0: none
  std::array<std::uint8_t, MonitorFrameSamples> monitor_frame{};
  std::array<std::uint16_t, MonitorFrameSamples> monitor_prev_rows{};  // screen row per column
  // The frame's rise bits, 30 words in the layout of an encoded signal: the red line.
  std::array<std::uint8_t, MonitorFrameSamples / 8> monitor_bits{};
};

// The live comparison: its settings, counts, timing and texts, and the block held back while
// the loop is busy.
struct ComparisonState {
  std::array<std::uint16_t, 3> detection_counts{};
  std::uint8_t comparison_threshold = 27;
  std::uint8_t check_files_enabled = 0;
  std::uint16_t timing_start_ticks = 0;
  std::uint64_t timing_start_ns = 0;                     // the same moment on the host's fine clock
  std::array<char, TimeTextLength + 1> time_text = [] {  // '$' ends it for print_text
    std::array<char, TimeTextLength + 1> text{};
    text.fill(' ');
    text[TimeTextLength] = '$';
    return text;
  }();
  std::array<char, CheckFilePathCapacity> check_file_path{"checkX\\XXXXXXXX.wav"};
  pc::InterruptHandler saved_keyboard_vector = nullptr;
  std::uint8_t selection_before_run = AllPatternsMask;  // comparison_mask as the operator left it
  // A block that completed while the loop was busy, waiting for the loop.
  std::uint8_t comparison_busy = 0;
  std::uint8_t block_held = 0;
  PatternSamples held_block{};
  EncodedSignal held_code{};
};

// The comparison kernels' data: history_code lies directly above live_code.
struct KernelData {
  EncodedSignal live_code{};
  EncodedSignal history_code{};
  std::array<EncodedSignal, 3> pattern_codes{};
  AgreementTable agreement_table{};
  std::array<ComparisonStats, 3> slot_stats{};
};

// Every variable, table and buffer of the program, in one record at a fixed place in memory.
struct AppState {
  TransferBuffers buffers;  // transfer engine
  PatternSamples& pattern_buffer() { return buffers.sample_buffers[0]; }
  SoundCardConfig card;        // start-up
  StartupFindings startup;     // start-up, exit
  InputChoice input;           // mixer settings, monitor, comparison keyboard
  MenuState menu;              // main menu, remark editor
  FileState files;             // pattern files, listing log, check files
  TransferFlags flags;         // card handlers and the foreground
  MonitorState monitor;        // signal monitor
  ComparisonState comparison;  // comparison loop, keyboard and results
  KernelData kernel;           // comparison kernels
  std::uint16_t random_state = kernels::RandomStartState;  // pseudo-random words
};

// Physical placement: paragraph-aligned, with last_block_copy directly after the record.
inline constexpr std::uint32_t AppStateAddress = 0x10000;
inline constexpr std::uint32_t LastBlockCopyAddress = AppStateAddress + sizeof(AppState);
inline constexpr std::uint32_t DmaPageSize = 0x10000;

static_assert(AppStateAddress % 16 == 0);
static_assert(std::is_standard_layout_v<AppState>);
static_assert(std::is_trivially_destructible_v<AppState>);
static_assert(offsetof(KernelData, history_code) ==
              offsetof(KernelData, live_code) + sizeof(EncodedSignal));
// The 8237 cannot carry a transfer across a 64 KiB page.
constexpr bool within_one_dma_page(std::size_t offset, std::size_t size) {
  return (AppStateAddress + offset) / DmaPageSize ==
         (AppStateAddress + offset + size - 1) / DmaPageSize;
}
static_assert(offsetof(AppState, buffers) == 0);
static_assert(offsetof(TransferBuffers, sample_buffers) ==
                  offsetof(TransferBuffers, record_lead_in) + RecordLeadInSamples,
              "a recording runs from the lead-in straight into pattern_buffer");
static_assert(within_one_dma_page(offsetof(TransferBuffers, record_lead_in),
                                  RecordLeadInSamples + sizeof(PatternSamples)),
              "the recording buffer must not cross a 64 KiB page");
static_assert(within_one_dma_page(offsetof(TransferBuffers, sample_buffers),
                                  sizeof(TransferBuffers::sample_buffers)),
              "the capture buffer must not cross a 64 KiB page");
static_assert(within_one_dma_page(offsetof(TransferBuffers, monitor_ring),
                                  sizeof(TransferBuffers::monitor_ring)),
              "the monitor ring must not cross a 64 KiB page");
static_assert(LastBlockCopyAddress + kernels::BlockSamples <= 0xA0000,
              "the program must fit in conventional memory");

// Builds the record with its start values, as loading the program does.
void load_app_state();
AppState& app();
// The area after the program's memory, made usable at start-up.
void make_last_block_copy_available();
PatternSamples& last_block_copy();

}  // namespace state
