#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "host_files/sample_format.h"
#include "kernels/kernel_types.h"

// Sounds at the card's rate, full scale 1, for the pattern tools' tests.
namespace pattern_testing {

constexpr std::size_t Rate = kernels::SampleRateHz;

// Noise smoothed to lie mostly below 1 kHz, at a fair level: a sound the comparison likes.
inline std::vector<float> murmur(std::size_t samples, std::uint32_t seed = 1) {
  std::mt19937 generator(seed);
  std::normal_distribution<float> white(0.0F, 1.0F);
  std::vector<float> sound(samples + 4);
  for (float& value : sound) {
    value = white(generator);
  }
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t at = 0; at + 2 < sound.size(); ++at) {
      sound[at] = (sound[at] + sound[at + 1] + sound[at + 2]) / 3.0F;
    }
  }
  sound.resize(samples);
  for (float& value : sound) {
    value = std::clamp(value * 0.4F, -1.0F, 1.0F);
  }
  return sound;
}

inline std::vector<float> tone(double hz, std::size_t samples, float level = 0.8F) {
  std::vector<float> sound(samples);
  for (std::size_t at = 0; at < samples; ++at) {
    sound[at] = level * static_cast<float>(
                            std::sin(2 * std::numbers::pi * hz * static_cast<double>(at) / Rate));
  }
  return sound;
}

// The first `period` samples of `sound`, over and over.
inline std::vector<float> looped(const std::vector<float>& sound, std::size_t period,
                                 std::size_t samples) {
  std::vector<float> out(samples);
  for (std::size_t at = 0; at < samples; ++at) {
    out[at] = sound[at % period];
  }
  return out;
}

// A pattern's samples as the card records `sound` at `gain`, silence after its end.
inline kernels::PatternSamples card_samples(const std::vector<float>& sound, float gain = 1.0F) {
  kernels::PatternSamples samples;
  samples.fill(kernels::SilenceSample);
  for (std::size_t at = 0; at < std::min(sound.size(), samples.size()); ++at) {
    samples[at] = host_files::to_card_sample(sound[at] * gain);
  }
  return samples;
}

// A 16-bit mono WAV file's bytes at `rate_hz`, the sound resampled to it by holding samples.
inline std::vector<std::uint8_t> wav16(const std::vector<float>& sound, std::uint32_t rate_hz) {
  const auto frames = static_cast<std::uint32_t>(sound.size() * rate_hz / Rate);
  const std::uint32_t data = frames * 2;
  std::vector<std::uint8_t> bytes;
  const auto put = [&bytes](std::uint32_t value, int count) {
    for (int k = 0; k < count; ++k) {
      bytes.push_back(static_cast<std::uint8_t>(value >> (8 * k)));
    }
  };
  for (const char c : {'R', 'I', 'F', 'F'})
    bytes.push_back(static_cast<std::uint8_t>(c));
  put(36 + data, 4);
  for (const char c : {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '}) {
    bytes.push_back(static_cast<std::uint8_t>(c));
  }
  put(16, 4);
  put(1, 2);
  put(1, 2);
  put(rate_hz, 4);
  put(rate_hz * 2, 4);
  put(2, 2);
  put(16, 2);
  for (const char c : {'d', 'a', 't', 'a'})
    bytes.push_back(static_cast<std::uint8_t>(c));
  put(data, 4);
  for (std::uint32_t frame = 0; frame < frames; ++frame) {
    const float value = sound[std::size_t{frame} * Rate / rate_hz];
    const auto step =
        static_cast<std::int16_t>(std::lround(std::clamp(value, -1.0F, 1.0F) * 32767));
    put(static_cast<std::uint16_t>(step), 2);
  }
  return bytes;
}

}  // namespace pattern_testing
