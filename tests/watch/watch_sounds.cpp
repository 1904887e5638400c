#include "watch_sounds.h"

#include <algorithm>
#include <random>

namespace watch_testing {

Bytes loud_noise(std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(0, 255);
  Bytes samples(Block);
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return samples;
}

Bytes recording_with(const Bytes& pattern, std::int64_t blocks,
                     const std::vector<std::int64_t>& offsets, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(0x80 - 2, 0x80 + 2);
  Bytes samples(static_cast<std::size_t>(blocks * Block));
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  for (const std::int64_t offset : offsets) {
    std::copy(pattern.begin(), pattern.end(), samples.begin() + offset);
  }
  return samples;
}

double seconds_of(std::int64_t offset) {
  return static_cast<double>(offset) / kernels::SampleRateHz;
}

}  // namespace watch_testing
