/*
 * Stands in for sound hardware with plain memory: input is served from a prepared vector, output
 * is appended to another, and a generator makes repeatable test samples.
 */
#include "support/fake_audio.h"

#include <algorithm>

namespace testing_support {

namespace {
constexpr std::uint8_t Silence = 0x80;
}  // namespace

std::size_t FakeInput::read(std::span<std::uint8_t> samples) {
  const std::size_t available = std::min(samples.size(), samples_.size() - position_);
  std::copy_n(samples_.begin() + static_cast<std::ptrdiff_t>(position_), available,
              samples.begin());
  // Past the end the block is padded and still reported as full, so a reader never sees a short
  // read.
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(available), samples.end(), Silence);
  position_ += available;
  return samples.size();
}

std::size_t RecordingOutput::write(std::span<const std::uint8_t> samples) {
  samples_.insert(samples_.end(), samples.begin(), samples.end());
  return samples.size();
}

std::vector<std::uint8_t> noise_samples(std::size_t count, std::uint32_t seed) {
  std::vector<std::uint8_t> samples(count);
  std::uint32_t state = seed;
  for (std::uint8_t& sample : samples) {
    // A 32-bit linear congruential generator; its top byte, with silence stepped over.
    state = state * 1664525U + 1013904223U;
    sample = static_cast<std::uint8_t>(state >> 24);
    // A value of 0x80 becomes 0x81.
    if (sample == Silence) {
      sample = Silence + 1;
    }
  }
  return samples;
}

}  // namespace testing_support
