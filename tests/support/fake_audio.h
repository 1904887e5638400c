#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "pc/audio_endpoint.h"

namespace testing_support {

// An input that plays the given samples once, then silence.
class FakeInput : public pc::AudioInput {
 public:
  explicit FakeInput(std::vector<std::uint8_t> samples) : samples_(std::move(samples)) {}
  std::size_t read(std::span<std::uint8_t> samples) override;

 private:
  std::vector<std::uint8_t> samples_;
  std::size_t position_ = 0;
};

// An output that keeps everything the card sent it.
class RecordingOutput : public pc::AudioOutput {
 public:
  std::size_t write(std::span<const std::uint8_t> samples) override;
  const std::vector<std::uint8_t>& samples() const { return samples_; }

 private:
  std::vector<std::uint8_t> samples_;
};

// Pseudo-random samples, none of them silence, so that a stretch of a few dozen is found in
// one place only.
std::vector<std::uint8_t> noise_samples(std::size_t count, std::uint32_t seed = 1);

}  // namespace testing_support
