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
#include "support/test_recordings.h"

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
  std::vector<float> held(sound.size() * rate_hz / Rate);
  for (std::size_t frame = 0; frame < held.size(); ++frame) {
    held[frame] = sound[frame * Rate / rate_hz];
  }
  return testing_support::wav_file(testing_support::pcm16_data(held), 1, rate_hz, 16);
}

}  // namespace pattern_testing
