#include "kernels/block_encoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "kernels/signal_encoding.h"

namespace kernels {
namespace {

struct Form {
  const char* name;
  void (*encode)(std::span<std::uint8_t, BlockSamples>, EncodedSignal&);
};

std::vector<Form> forms_here() {
  std::vector<Form> forms{{"chosen", encode_block}, {"portable", encode_block_portable}};
  if (avx2_encoding_available()) {
    forms.push_back({"avx2", encode_block_avx2});
  }
  return forms;
}

struct BlockCase {
  std::string name;
  PatternSamples samples;
};

PatternSamples random_block(std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> value(0, 255);
  PatternSamples samples;
  for (std::uint8_t& sample : samples) {
    sample = static_cast<std::uint8_t>(value(generator));
  }
  return samples;
}

PatternSamples block_of(const std::function<std::uint8_t(std::size_t)>& sample_at) {
  PatternSamples samples;
  for (std::size_t index = 0; index < BlockSamples; ++index) {
    samples[index] = sample_at(index);
  }
  return samples;
}

std::vector<BlockCase> block_cases() {
  std::vector<BlockCase> cases;
  for (std::uint32_t seed = 1; seed <= 24; ++seed) {
    cases.push_back({"random " + std::to_string(seed), random_block(seed)});
  }
  for (const int value : {0x00, 0x01, 0x80, 0xFE, 0xFF}) {
    cases.push_back({"constant " + std::to_string(value),
                     block_of([value](std::size_t) { return static_cast<std::uint8_t>(value); })});
  }
  cases.push_back({"full swing every sample", block_of([](std::size_t index) {
                     return static_cast<std::uint8_t>(index % 2 == 0 ? 0x00 : 0xFF);
                   })});
  cases.push_back({"rising ramp",
                   block_of([](std::size_t index) { return static_cast<std::uint8_t>(index); })});
  cases.push_back({"falling ramp", block_of([](std::size_t index) {
                     return static_cast<std::uint8_t>(255 - index % 256);
                   })});
  // The first and last samples are never smoothed, only read; the last one has no successor,
  // so a rise into it must not show, and a rise out of the first must.
  PatternSamples edges = random_block(99);
  edges[0] = 0x00;
  edges[1] = 0xFF;
  edges[2] = 0x00;
  edges[BlockSamples - 3] = 0x00;
  edges[BlockSamples - 2] = 0x00;
  edges[BlockSamples - 1] = 0xFF;
  cases.push_back({"extremes at both ends", edges});
  PatternSamples silence_edges;
  silence_edges.fill(SilenceSample);
  silence_edges[0] = 0xFF;
  silence_edges[BlockSamples - 1] = 0x00;
  cases.push_back({"silence between extreme ends", silence_edges});
  // Spikes on both sides of every boundary between 32-sample chunks.
  cases.push_back({"spikes at chunk boundaries", block_of([](std::size_t index) {
                     const std::size_t place = index % 32;
                     return static_cast<std::uint8_t>(place == 0 || place == 31 ? 0xFF : 0x40);
                   })});
  return cases;
}

TEST(EncodeBlock, EveryFormGivesTheSamplesAndCodeOfSmoothingThenEncoding) {
  for (const BlockCase& test_case : block_cases()) {
    PatternSamples expected_samples = test_case.samples;
    smooth_samples(expected_samples, BlockSamples - 2);
    EncodedSignal expected_code;
    encode_signal(expected_samples, BlockSamples / 16, expected_code);
    for (const Form& form : forms_here()) {
      PatternSamples samples = test_case.samples;
      EncodedSignal code;
      code.fill(0x5A);
      form.encode(samples, code);
      EXPECT_EQ(samples, expected_samples) << test_case.name << ", " << form.name;
      EXPECT_EQ(code, expected_code) << test_case.name << ", " << form.name;
    }
  }
}

}  // namespace
}  // namespace kernels
