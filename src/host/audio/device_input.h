#pragma once

#include <memory>

#include "host/audio/sample_ring.h"
#include "host/audio/sdl_audio_device.h"
#include "pc/audio_endpoint.h"

namespace host {

// A capture device as one of the card's inputs: SDL's audio thread queues what the device
// delivers and the machine thread takes it, so the device's own sample clock paces the card.
class DeviceInput final : public pc::AudioInput {
 public:
  // Enough for the machine thread to fall more than a second behind without losing a sample.
  static constexpr std::size_t RingSamples = 8192;

  static common::Result<std::unique_ptr<DeviceInput>> open(const std::optional<std::string>& name);

  std::size_t read(std::span<std::uint8_t> samples) override { return ring_.pop(samples); }
  bool self_paced() const override { return true; }

  SdlAudioDevice& device() { return *device_; }

 private:
  DeviceInput() : ring_(RingSamples) {}

  SampleRing ring_;
  std::unique_ptr<SdlAudioDevice> device_;  // after the ring: closed before it goes
};

}  // namespace host
