/*
 * Handles the capture interrupt: it gathers two ring halves into a frame and then acts on at most
 * one waiting key. It shares AppState with the foreground, which clears block_ready to ask for a
 * frame and waits for it to be set. A nonzero monitor_key tells the foreground that a key was
 * accepted and the capture stopped, so it must start a new one. Keys are classified against the
 * current volume before apply changes anything, which is why apply has no range checks.
 */
#include "monitor/monitor_keys.h"

#include <algorithm>
#include <optional>

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "audio/transfer_engine.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace monitor {

namespace {

constexpr std::uint8_t ExtendedKey = 0;
constexpr std::uint8_t EscCharacter = 0x1B;
constexpr std::uint8_t EnterCharacter = 0x0D;
constexpr std::uint8_t UpScan = 0x48;
constexpr std::uint8_t DownScan = 0x50;
constexpr std::uint8_t LargestVolume = 31;

void take_half(std::size_t half) {
  state::AppState& app = state::app();
  // Each half keeps its place in the frame, so after half 1 the samples stand in time order.
  const auto first = app.buffers.monitor_ring.begin() +
                     static_cast<std::ptrdiff_t>(half * state::MonitorHalfSamples);
  std::copy(first, first + state::MonitorHalfSamples,
            app.monitor.monitor_frame.begin() +
                static_cast<std::ptrdiff_t>(half * state::MonitorHalfSamples));
}

// Carries out an accepted key's effect on the settings; true when the key is accepted.
bool apply(MonitorKey key) {
  state::AppState& app = state::app();
  switch (key) {
    case MonitorKey::Ignored:
      return false;
    case MonitorKey::VolumeUp:
      ++app.input.volume;
      break;
    case MonitorKey::VolumeDown:
      --app.input.volume;
      break;
    case MonitorKey::ToggleFilter:
      // The toggles are counters of which only the lowest bit is read: odd means on.
      ++app.monitor.filter_toggle;
      break;
    case MonitorKey::ToggleRedLine:
      ++app.monitor.red_line_toggle;
      break;
    case MonitorKey::Leave:
    case MonitorKey::NextSource:
      break;  // the foreground acts on these
  }
  return true;
}

}  // namespace

// Up arrives as 0x4800, a zero character with scan code 0x48. At volume 31 it is Ignored, so the
// capture is not stopped for a change that cannot happen.
MonitorKey classify_monitor_key(std::uint16_t key, std::uint8_t volume) {
  const auto character = static_cast<std::uint8_t>(key & 0xFF);
  const auto scan_code = static_cast<std::uint8_t>(key >> 8);
  if (character == ExtendedKey) {
    if (scan_code == UpScan) {
      return volume < LargestVolume ? MonitorKey::VolumeUp : MonitorKey::Ignored;
    }
    if (scan_code == DownScan) {
      return volume > 0 ? MonitorKey::VolumeDown : MonitorKey::Ignored;
    }
    return MonitorKey::Ignored;
  }
  switch (character) {
    case EscCharacter:
      return MonitorKey::Leave;
    case EnterCharacter:
      return MonitorKey::NextSource;
    case 'F':
    case 'f':
      return MonitorKey::ToggleFilter;
    case 'R':
    case 'r':
      return MonitorKey::ToggleRedLine;
    default:
      return MonitorKey::Ignored;
  }
}

void monitor_capture_handler() {
  audio::card_interrupt_prologue();
  state::AppState& app = state::app();
  // Tested before the increment: an even count means the first half has just been filled. A
  // capture must therefore start with an even counter.
  if ((app.flags.block_counter & 1) == 0) {
    take_half(0);
  } else {
    app.flags.block_ready = 1;
    take_half(1);
  }
  ++app.flags.block_counter;
  // Keys are looked at only from the interrupt that completes a frame until the foreground
  // takes the frame.
  if (app.flags.block_ready == 0) {
    return;
  }
  // Clears the key of an earlier frame, which the foreground would otherwise act on again; it
  // stays 0 when no key is accepted.
  app.monitor.monitor_key = 0;
  const std::optional<std::uint16_t> key = pc::bios::keystroke_status();
  if (!key) {
    return;
  }
  pc::dos::flush_keyboard();  // the key and anything typed ahead of it
  if (!apply(classify_monitor_key(*key, app.input.volume))) {
    return;
  }
  app.monitor.monitor_key = *key;
  audio::dsp_write(audio::DspExitAutoInit8);
  audio::mask_dma_channel();
}

}  // namespace monitor
