#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace host {

// One SDL audio device at the card's format (6144 Hz, unsigned 8-bit, mono; SDL converts from
// whatever the device really does). It opens paused and quietly: a failure is only returned,
// since the sound libraries below SDL print their own complaints while SDL tries drivers.
class SdlAudioDevice {
 public:
  enum class Direction { Capture, Playback };
  // Runs on SDL's audio thread with the device's buffer: captured samples to take, or the
  // buffer to fill for playback.
  using Exchange = std::function<void(std::span<std::uint8_t> buffer)>;

  static constexpr std::uint16_t BufferSamples = 256;  // about 42 ms

  // `name`: an SDL device name; none: the default device.
  static common::Result<std::unique_ptr<SdlAudioDevice>> open(
      Direction direction, const std::optional<std::string>& name, Exchange exchange);
  ~SdlAudioDevice();
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  // Lets the device run; `on_exchange` is called on SDL's audio thread after every exchange.
  void start(std::function<void()> on_exchange);
  // Pauses the device: when this returns, no exchange runs and `on_exchange` is never called
  // again.
  void stop();
  bool running() const { return running_; }

 private:
  SdlAudioDevice(std::uint32_t id, Exchange exchange) : id_(id), exchange_(std::move(exchange)) {}
  static void callback(void* device, std::uint8_t* buffer, int length);

  std::uint32_t id_;
  Exchange exchange_;
  std::function<void()> on_exchange_;  // changed only while SDL holds the callback's lock
  bool running_ = false;
};

}  // namespace host
