#pragma once

#include <memory>

#include "host/audio/sample_ring.h"
#include "host/audio/sdl_audio_device.h"
#include "pc/audio_endpoint.h"

namespace host {

// A playback device as the card's output: the machine thread queues samples as far as there is
// room and SDL's audio thread plays them; when the queue runs dry the device plays silence.
class DeviceOutput final : public pc::AudioOutput {
 public:
  // A third of a second: room for the card's lead over the device and a little more.
  static constexpr std::size_t RingSamples = 2048;

  static common::Result<std::unique_ptr<DeviceOutput>> open(const std::optional<std::string>& name);

  std::size_t write(std::span<const std::uint8_t> samples) override { return ring_.push(samples); }
  bool self_paced() const override { return true; }
  // Lets a running device play what is queued, then pauses it.
  void finish() override;

  SdlAudioDevice& device() { return *device_; }

 private:
  DeviceOutput() : ring_(RingSamples) {}

  SampleRing ring_;
  std::unique_ptr<SdlAudioDevice> device_;  // after the ring: closed before it goes
};

}  // namespace host
