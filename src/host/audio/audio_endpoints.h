#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <vector>

#include "common/result.h"
#include "host/audio/endpoint_choice.h"
#include "host/audio/sdl_audio_device.h"
#include "pc/machine.h"

namespace host {

// The card's inputs and output, opened from the options before the machine is built; null:
// silence, nowhere.
struct AudioEndpoints {
  std::shared_ptr<pc::AudioInput> line_in;
  std::shared_ptr<pc::AudioInput> cd;
  std::shared_ptr<pc::AudioInput> microphone;
  std::shared_ptr<pc::AudioOutput> output;
  std::vector<SdlAudioDevice*> devices;  // owned by the endpoints above

  void connect_to(pc::MachineConfig& config) const;
  // Lets the devices run; `on_news` (the machine's wake-up) is called from their audio threads
  // when samples arrive or room frees up.
  void start_devices(const std::function<void()>& on_news) const;
  // After this no device calls `on_news` again: before the machine goes. The devices are closed
  // too, each waited for at most SdlAudioDevice::CloseWait, all of them at once.
  void stop_devices() const;
};

// A file that cannot be read, decoded or created is an error, and so is a device name that the
// audio driver does not list. A device that does not open falls back, an input to silence and
// the output to none, and `notices` gets one line about all of them; the output file's write
// errors and the devices' later troubles go there too.
common::Result<AudioEndpoints> open_audio_endpoints(const AudioOptions& options,
                                                    std::ostream& notices);

}  // namespace host
