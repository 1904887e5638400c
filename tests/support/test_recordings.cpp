#include "support/test_recordings.h"

#include <algorithm>
#include <cmath>
#include <random>

namespace testing_support {

namespace {

void append(Bytes& bytes, const char* tag) {
  for (int character = 0; character < 4; ++character) {
    bytes.push_back(static_cast<std::uint8_t>(tag[character]));
  }
}

void append(Bytes& bytes, std::uint32_t value, int width) {
  for (int byte = 0; byte < width; ++byte) {
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * byte)));
  }
}

}  // namespace

Bytes noise(std::size_t count, std::uint32_t seed, int low, int high) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(low, high);
  Bytes samples(count);
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return samples;
}

Bytes recording_with(std::span<const std::uint8_t> sound, std::size_t count,
                     const std::vector<std::size_t>& offsets, std::uint32_t seed) {
  Bytes samples = noise(count, seed, 0x80 - 2, 0x80 + 2);
  for (const std::size_t offset : offsets) {
    std::copy(sound.begin(), sound.end(), samples.begin() + static_cast<std::ptrdiff_t>(offset));
  }
  return samples;
}

Bytes wav_file(std::span<const std::uint8_t> data, std::uint16_t channels, std::uint32_t rate_hz,
               std::uint16_t bits, std::uint16_t format_tag) {
  const auto data_bytes = static_cast<std::uint32_t>(data.size());
  const auto frame_bytes = static_cast<std::uint16_t>(channels * bits / 8);
  Bytes bytes;
  append(bytes, "RIFF");
  append(bytes, 36 + data_bytes, 4);
  append(bytes, "WAVE");
  append(bytes, "fmt ");
  append(bytes, 16, 4);
  append(bytes, format_tag, 2);
  append(bytes, channels, 2);
  append(bytes, rate_hz, 4);
  append(bytes, rate_hz * frame_bytes, 4);
  append(bytes, frame_bytes, 2);
  append(bytes, bits, 2);
  append(bytes, "data");
  append(bytes, data_bytes, 4);
  bytes.insert(bytes.end(), data.begin(), data.end());
  return bytes;
}

Bytes pcm16_data(std::span<const float> values) {
  Bytes bytes;
  bytes.reserve(2 * values.size());
  for (const float value : values) {
    const auto step =
        static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0F, 1.0F) * 32767));
    append(bytes, static_cast<std::uint16_t>(step), 2);
  }
  return bytes;
}

}  // namespace testing_support
