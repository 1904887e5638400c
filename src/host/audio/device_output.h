#pragma once

#include <memory>
#include <ostream>

#include "host/audio/sample_ring.h"
#include "host/audio/sdl_audio_device.h"
#include "pc/audio_endpoint.h"

namespace host {

// A playback device as the card's output: the machine thread queues samples as far as there is
// room and SDL's audio thread plays them; when the queue runs dry the device plays silence. A
// device that SDL gives up (the sound server ended) is told once, on `notices`.
class DeviceOutput final : public pc::AudioOutput {
 public:
  // A third of a second: room for the card's lead over the device and a little more.
  static constexpr std::size_t RingSamples = 2048;

  static common::Result<std::unique_ptr<DeviceOutput>> open(const std::optional<std::string>& name,
                                                            std::ostream& notices);

  std::size_t write(std::span<const std::uint8_t> samples) override;
  bool self_paced() const override { return true; }
  // Lets a running device play what is queued, then pauses it.
  void finish() override;

  SdlAudioDevice& device() { return *device_; }

 private:
  DeviceOutput(std::optional<std::string> name, std::ostream& notices)
      : ring_(RingSamples), name_(std::move(name)), notices_(notices) {}

  SampleRing ring_;
  std::optional<std::string> name_;
  std::ostream& notices_;
  bool told_lost_ = false;
  std::unique_ptr<SdlAudioDevice> device_;  // after the ring: closed before it goes
};

}  // namespace host
