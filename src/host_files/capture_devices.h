#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace host_files {

// A capture device as `device:NAME` names it: a sound server's source (PulseAudio, or
// PipeWire's PulseAudio server), else an ALSA device.
struct CaptureDevice {
  std::string driver;  // "pulse" or "alsa"
  std::string name;
  std::string description;
};

// The capture devices there are now: the sound server's when one answers, else ALSA's.
common::Result<std::vector<CaptureDevice>> capture_devices();

}  // namespace host_files
