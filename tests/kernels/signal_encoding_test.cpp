/*
 * Pins down the two steps that turn raw samples into a bit code. smooth_samples is held against
 * fixed results and against a plain three-pass reference, which it must match byte for byte,
 * rounding included. encode_signal is then checked bit by bit on random input and on small
 * hand-made groups of 16 samples. Output buffers start out filled with non-zero bytes, so that
 * zeros in a result have to come from the encoder.
 */
#include "kernels/signal_encoding.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <random>
#include <vector>

#include "kernels/kernel_types.h"

namespace kernels {
namespace {

using Samples = std::vector<std::uint8_t>;

// The filter as defined: three whole passes one after the other, each in place, left to right.
void smooth_in_three_passes(Samples& samples, std::size_t count) {
  for (int pass = 0; pass < 3; ++pass) {
    for (std::size_t index = 1; index <= count; ++index) {
      // The left neighbour already has this pass's value, the right one still the previous pass's,
      // so the order matters. In the single peak case the first pass makes sample 3 (383 >> 2) +
      // 64 = 159, and sample 4 then uses that 159. The sum cannot exceed 127 + 127 = 254, so the
      // cast loses nothing.
      const unsigned neighbours = unsigned{samples[index - 1]} + samples[index + 1];
      samples[index] = static_cast<std::uint8_t>((neighbours >> 2) + (samples[index] >> 1));
    }
  }
}

Samples random_samples(std::size_t length, std::uint32_t seed) {
  std::mt19937 generator(seed);
  // The distribution draws ints because the standard does not allow it to be instantiated for an
  // 8-bit type.
  std::uniform_int_distribution<int> value(0, 255);
  Samples samples(length);
  for (std::uint8_t& sample : samples) {
    sample = static_cast<std::uint8_t>(value(generator));
  }
  return samples;
}

struct SmoothingCase {
  const char* name;
  Samples input;
  Samples expected;
};

TEST(SmoothSamples, GivesTheKnownResults) {
  const SmoothingCase cases[] = {
      {"single peak",
       {128, 128, 128, 128, 255, 128, 128, 128, 128, 128},
       {128, 129, 139, 159, 163, 148, 136, 130, 128, 128}},
      {"alternating extremes",
       {0, 255, 0, 255, 0, 255, 0, 255, 0, 255},
       {0, 69, 101, 118, 121, 125, 124, 132, 169, 255}},
      {"silence", Samples(10, 0x80), Samples(10, 0x80)},
      {"constant 255 rounds down inside",
       Samples(10, 255),
       {255, 254, 254, 254, 254, 254, 254, 254, 254, 255}},
      {"constant 1 rounds down inside", Samples(10, 1), {1, 0, 0, 0, 0, 0, 0, 0, 0, 1}},
  };
  for (const SmoothingCase& test_case : cases) {
    Samples samples = test_case.input;
    // The count leaves out the first and last sample, which serve only as neighbours and keep
    // their values. Both shifts round down, so inside a constant 255 becomes 127 + 127 = 254 and a
    // constant 1 becomes 0.
    smooth_samples(samples, static_cast<std::uint16_t>(samples.size() - 2));
    EXPECT_EQ(samples, test_case.expected) << test_case.name;
  }
}

TEST(SmoothSamples, EqualsThreeSuccessivePassesAtEveryLength) {
  // The short counts cover no work at all and runs about as long as the number of passes, where a
  // combined loop would have to start and finish at once.
  for (const std::size_t count : {0u, 1u, 2u, 3u, 4u, 5u, 478u, 18430u}) {
    const Samples input = random_samples(count + 2, static_cast<std::uint32_t>(count));
    Samples expected = input;
    smooth_in_three_passes(expected, count);
    Samples samples = input;
    smooth_samples(samples, static_cast<std::uint16_t>(count));
    EXPECT_EQ(samples, expected) << "count " << count;
  }
}

TEST(SmoothSamples, TouchesNothingBeyondCountPlusOne) {
  Samples samples = random_samples(20, 7);
  const Samples input = samples;
  // Samples 1 to 8 may change; sample 9 is only read, as the right neighbour of sample 8.
  smooth_samples(samples, 8);
  EXPECT_EQ(samples[0], input[0]);
  for (std::size_t index = 9; index < samples.size(); ++index) {
    EXPECT_EQ(samples[index], input[index]) << "index " << index;
  }
}

// The rise bit of sample j sits at bit position 16 n - 1 - j of the code read as a little-endian
// number; the last sample's bit is 0.
bool rise_bit(const std::vector<std::uint8_t>& code, std::size_t sample) {
  // Sample 0 has the top bit of the last byte: with two bytes it sits at position 15, which is
  // 0x80 in code[1].
  const std::size_t position = code.size() * 8 - 1 - sample;
  return ((code[position / 8] >> (position % 8)) & 1) != 0;
}

TEST(EncodeSignal, PlacesEveryRiseBitAtItsPosition) {
  const Samples samples = random_samples(BlockSamples, 11);
  std::vector<std::uint8_t> code(EncodedBytes, 0x5A);
  encode_signal(samples, BlockSamples / 16, code);
  for (std::size_t sample = 0; sample + 1 < BlockSamples; ++sample) {
    ASSERT_EQ(rise_bit(code, sample), samples[sample] < samples[sample + 1]) << sample;
  }
  EXPECT_FALSE(rise_bit(code, BlockSamples - 1));
}

struct EncodingCase {
  const char* name;
  Samples samples;
  std::vector<std::uint8_t> expected_code;
};

// The nine values 0 to 8 give eight rises, at samples 0 to 7. Those fill bits 31 down to 24, the
// last of the four bytes.
Samples ramp_then_level() {
  Samples samples;
  for (std::uint8_t value = 0; value <= 8; ++value) {
    samples.push_back(value);
  }
  samples.resize(32, 8);
  return samples;
}

// Even samples rise and, the code having an even number of bits, land on odd bit positions, hence
// 0xAA.
Samples alternating(std::size_t length) {
  Samples samples(length);
  for (std::size_t index = 0; index < length; ++index) {
    samples[index] = index % 2 == 0 ? 0x80 : 0x81;
  }
  return samples;
}

TEST(EncodeSignal, GivesTheKnownCodes) {
  const EncodingCase cases[] = {
      // The first group rises eight times, then stays level; the second is level throughout.
      {"ramp then level", ramp_then_level(), {0x00, 0x00, 0x00, 0xFF}},
      // Rise, fall, rise, ...: 0xAAAA in every group.
      {"alternating", alternating(48), {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA}},
      {"falling", {9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 0, 0, 0, 0, 0, 0}, {0x00, 0x00}},
      {"level", Samples(16, 0x42), {0x00, 0x00}},
      {"one group, first sample rises",
       {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1},
       {0x00, 0x80}},
  };
  for (const EncodingCase& test_case : cases) {
    std::vector<std::uint8_t> code(test_case.expected_code.size(), 0xFF);
    encode_signal(test_case.samples, static_cast<std::uint16_t>(test_case.samples.size() / 16),
                  code);
    EXPECT_EQ(code, test_case.expected_code) << test_case.name;
  }
}

// An even constant v passes the filter unchanged, since (2v >> 2) + (v >> 1) is v; an odd one
// would drop by one inside and leave a rise at the end.
TEST(EncodeSignal, SilentBlockStaysSilentAndEncodesToZeros) {
  PatternSamples samples;
  samples.fill(SilenceSample);
  smooth_samples(samples, BlockSamples - 2);
  for (const std::uint8_t sample : samples) {
    ASSERT_EQ(sample, SilenceSample);
  }
  EncodedSignal code;
  code.fill(0xFF);
  encode_signal(samples, BlockSamples / 16, code);
  EXPECT_EQ(code, EncodedSignal{});
}

}  // namespace
}  // namespace kernels
