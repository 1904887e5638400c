#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace pc {

// What the sound card's inputs and output are connected to on the host. Samples are unsigned
// 8-bit mono at the card's rate; 0x80 is silence. All calls come from the machine thread.
inline constexpr std::uint32_t EndpointSampleRateHz = 6144;

class AudioInput {
 public:
  virtual ~AudioInput() = default;
  // The next samples of the input. A clock-paced input (file, demo, silence) fills all of
  // `samples`; a self-paced one (a capture device in real time) fills what its device has
  // delivered so far and returns that count.
  virtual std::size_t read(std::span<std::uint8_t> samples) = 0;
  // True when the input's own sample clock, not the machine clock, paces the card.
  virtual bool self_paced() const { return false; }
};

class AudioOutput {
 public:
  virtual ~AudioOutput() = default;
  // Takes as many of `samples` as it can and returns that count; a clock-paced output takes
  // them all, a self-paced one (a playback device) what its device has room for.
  virtual std::size_t write(std::span<const std::uint8_t> samples) = 0;
  virtual bool self_paced() const { return false; }
  // The machine is stopping: complete what was written (a file gets its final header).
  virtual void finish() {}
};

}  // namespace pc
