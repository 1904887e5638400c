#pragma once

#include <cstdint>

// The signal monitor's keys, taken inside its capture handler.
namespace monitor {

enum class MonitorKey : std::uint8_t {
  Ignored,  // consumed without effect; the capture goes on
  VolumeUp,
  VolumeDown,
  Leave,
  NextSource,
  ToggleFilter,
  ToggleRedLine,
};

// What a BIOS key word (scan code << 8 | character) does at the given volume.
MonitorKey classify_monitor_key(std::uint16_t key, std::uint8_t volume);

// The card's handler of the monitor capture: a half of monitor_ring into monitor_frame, and, when
// a frame is complete, the key waiting, if any. An accepted key stops the capture.
void monitor_capture_handler();

}  // namespace monitor
