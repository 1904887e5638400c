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

// A form and the number of tiles it had to redo serially (0 for the chosen one, which does not
// say).
struct Form {
  const char* name;
  std::function<std::size_t(std::span<std::uint8_t, BlockSamples>, EncodedSignal&)> encode;
};

std::vector<Form> forms_here() {
  std::vector<Form> forms{{"chosen",
                           [](std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code) {
                             encode_block(samples, code);
                             return std::size_t{0};
                           }},
                          {"portable", encode_block_portable}};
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

// Inputs where a guessed starting state never dies out, so that the forms must redo stretches
// serially: a level of an even value has two fixed points in the first and the third pass (silence
// entered from below stays a step lower than silence entered from above), and a guess that lands
// on the other one keeps its difference for as long as the level lasts.
std::vector<BlockCase> level_cases() {
  std::vector<BlockCase> cases;
  PatternSamples silence_from_below;
  silence_from_below.fill(SilenceSample);
  silence_from_below[0] = 0x00;
  cases.push_back({"silence entered from below", silence_from_below});
  std::mt19937 generator(5);
  std::uniform_int_distribution<int> quiet(0, 59);
  // Quiet sound and silence by turns, the changes falling anywhere in the stretches.
  cases.push_back({"quiet bursts and silence", block_of([&](std::size_t index) {
                     return static_cast<std::uint8_t>((index / 700) % 2 == 0 ? quiet(generator)
                                                                             : SilenceSample);
                   })});
  // A level across the boundary of two stretches (every 1,152 fronts from front 3) that gives
  // way to sound again within the next stretch, where the redone tiles meet the guessed ones.
  cases.push_back({"level across a stretch boundary", block_of([&](std::size_t index) {
                     const bool level = index >= 1100 && index < 1400;
                     return static_cast<std::uint8_t>(level ? 0x40 : quiet(generator));
                   })});
  // Levels of every even value, each entered from below, the last one up to the end.
  cases.push_back({"even levels entered from below", block_of([](std::size_t index) {
                     const std::size_t place = index % 144;
                     return static_cast<std::uint8_t>(place < 4 ? 0 : 2 * (index / 144));
                   })});
  return cases;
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
  for (const BlockCase& level_case : level_cases()) {
    cases.push_back(level_case);
  }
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

// The level cases are there to make the forms redo tiles; they must, and each form must also take
// guesses that died out (ordinary sound needs no redoing at all).
TEST(EncodeBlock, FormsRedoTheTilesWhereAGuessSurvivesAndOnlyThose) {
  for (const BlockCase& test_case : level_cases()) {
    for (const Form& form : forms_here()) {
      if (std::string(form.name) == "chosen") {
        continue;
      }
      PatternSamples samples = test_case.samples;
      EncodedSignal code;
      EXPECT_GT(form.encode(samples, code), 0u) << test_case.name << ", " << form.name;
    }
  }
  for (const Form& form : forms_here()) {
    PatternSamples samples = random_block(3);
    EncodedSignal code;
    EXPECT_EQ(form.encode(samples, code), 0u) << form.name;
  }
}

}  // namespace
}  // namespace kernels
