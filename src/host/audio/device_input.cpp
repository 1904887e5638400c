/*
 * Feeds a card input from an SDL capture device: the audio callback pushes into a ring, and the
 * machine thread empties it in read(). Stalls and losses are noticed in read() too, so notices are
 * written from the machine thread only.
 */
#include "host/audio/device_input.h"

namespace host {

common::Result<std::unique_ptr<DeviceInput>> DeviceInput::open(
    const std::optional<std::string>& name, std::string input, std::ostream& notices) {
  const std::string device = name ? "capture device '" + *name + "'" : "the default capture device";
  // Created before the device because the callback keeps a pointer to its ring, which stays put on
  // the heap when the owning pointer moves.
  std::unique_ptr<DeviceInput> opened(new DeviceInput(input + ": " + device, notices));
  // Samples that find the ring full are dropped: the machine has fallen too far behind.
  auto sdl_device = SdlAudioDevice::open(
      SdlAudioDevice::Direction::Capture, name,
      [ring = &opened->ring_](std::span<std::uint8_t> captured) { ring->push(captured); });
  if (!sdl_device) {
    return sdl_device.failure();
  }
  opened->device_ = std::move(*sdl_device);
  return opened;
}

std::size_t DeviceInput::read(std::span<std::uint8_t> samples) {
  const std::size_t got = ring_.pop(samples);
  if (!device_->running()) {
    return got;
  }
  const auto now = std::chrono::steady_clock::now();
  // The first read while running starts the clock even if it got nothing, so a silent device has
  // the full StallTime from there.
  if (got > 0 || !last_delivery_) {
    last_delivery_ = now;
  } else if (!told_stalled_ && now - *last_delivery_ >= StallTime) {
    told_stalled_ = true;
    tell("has delivered nothing for half a second; silence until it delivers again");
  }
  if (!told_lost_ && device_->lost()) {
    told_lost_ = true;
    tell("is gone (the sound server ended or the device went away); silence from now on");
  }
  return got;
}

void DeviceInput::tell(const std::string& what) {
  notices_ << "quorvel: " << description_ << " " << what << "\n" << std::flush;
}

}  // namespace host
