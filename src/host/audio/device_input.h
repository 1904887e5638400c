#pragma once

#include <chrono>
#include <memory>
#include <ostream>

#include "host/audio/sample_ring.h"
#include "host/audio/sdl_audio_device.h"
#include "pc/audio_endpoint.h"

namespace host {

// A capture device as one of the card's inputs: SDL's audio thread queues what the device
// delivers and the machine thread takes it, so the device's own sample clock paces the card.
// A device that delivers nothing for half a second no longer paces the card, which then hears
// silence; a device that SDL gives up (the sound server ended) delivers silence. Either is told
// once, on `notices`.
class DeviceInput final : public pc::AudioInput {
 public:
  // Enough for the machine thread to fall more than a second behind without losing a sample.
  static constexpr std::size_t RingSamples = 8192;
  // As long as the card waits for a device before it goes on without it.
  static constexpr std::chrono::milliseconds StallTime{500};

  // `input` names the card's input in notices ("CD").
  static common::Result<std::unique_ptr<DeviceInput>> open(const std::optional<std::string>& name,
                                                           std::string input,
                                                           std::ostream& notices);

  std::size_t read(std::span<std::uint8_t> samples) override;
  bool self_paced() const override { return true; }

  SdlAudioDevice& device() { return *device_; }

 private:
  DeviceInput(std::string description, std::ostream& notices)
      : ring_(RingSamples), description_(std::move(description)), notices_(notices) {}
  void tell(const std::string& what);

  SampleRing ring_;
  std::string description_;  // the input and its device, for notices
  std::ostream& notices_;
  // Machine thread only: when the device last delivered, while it runs.
  std::optional<std::chrono::steady_clock::time_point> last_delivery_;
  bool told_stalled_ = false;
  bool told_lost_ = false;
  std::unique_ptr<SdlAudioDevice> device_;  // after the ring: closed before it goes
};

}  // namespace host
