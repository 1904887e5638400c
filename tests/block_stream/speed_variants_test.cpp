#include "block_stream/speed_variants.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <random>
#include <set>

#include "block_stream/first_history.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"

namespace block_stream {
namespace {

constexpr std::size_t Block = kernels::BlockSamples;

kernels::PatternSamples noise_pattern(std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(0, 255);
  kernels::PatternSamples samples;
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return samples;
}

// Every speed within the tolerance, in steps far finer than the variants', lies within the
// largest gap of one; none lies outside it, and speed 0 comes first.
TEST(SpeedVariants, NoSpeedWithinTheToleranceIsFurtherThanTheGapFromOne) {
  for (const double tolerance : {0.005, 0.01, 0.05, 0.1, 0.33, 1.0, 2.0, 3.7, 5.0}) {
    const std::vector<double> speeds = variant_speeds(tolerance);
    ASSERT_FALSE(speeds.empty());
    EXPECT_EQ(speeds[0], 0.0) << tolerance;
    EXPECT_EQ(std::set<double>(speeds.begin(), speeds.end()).size(), speeds.size()) << tolerance;
    for (const double speed : speeds) {
      EXPECT_LE(std::fabs(speed), tolerance + 1e-12) << tolerance;
    }
    // Equal coincidences go to the earlier variant: they come in order of distance from 0.
    for (std::size_t variant = 1; variant < speeds.size(); ++variant) {
      EXPECT_LE(std::fabs(speeds[variant - 1]), std::fabs(speeds[variant])) << tolerance;
    }
    constexpr int Steps = 20'000;
    double widest = 0;
    for (int step = 0; step <= Steps; ++step) {
      const double speed = -tolerance + 2 * tolerance * step / Steps;
      double nearest = 1e9;
      for (const double variant : speeds) {
        nearest = std::min(nearest, std::fabs(speed - variant));
      }
      widest = std::max(widest, nearest);
    }
    EXPECT_LE(widest, LargestSpeedGapPercent + 1e-9) << tolerance;
    // And no more variants than the bound needs: the gap is nearly used up.
    if (tolerance >= 0.05) {
      EXPECT_GT(widest, LargestSpeedGapPercent * 0.5) << tolerance;
    }
  }
  EXPECT_EQ(variant_speeds(2).size(), 201u);
  EXPECT_EQ(variant_speeds(1).size(), 101u);
}

// Faster, the pattern is shorter and silence fills the rest; slower, it is longer and cut. At a
// speed that makes no audible difference it is the pattern, from its first sample on.
TEST(SpeedVariants, APatternAtASpeedIsShorterOrLongerFromItsStart) {
  const kernels::PatternSamples pattern = noise_pattern(5);
  const auto silent_tail = [](const kernels::PatternSamples& samples) {
    std::size_t silent = 0;
    while (silent < samples.size() && samples[samples.size() - 1 - silent] == 0x80) {
      ++silent;
    }
    return silent;
  };
  const std::size_t expected_tail = Block - static_cast<std::size_t>(std::lround(Block / 1.02));
  const std::size_t fast_tail = silent_tail(pattern_at_speed(pattern, 2.0));
  EXPECT_GE(fast_tail + 2, expected_tail);
  EXPECT_LE(fast_tail, expected_tail + 2);
  EXPECT_LT(silent_tail(pattern_at_speed(pattern, -2.0)), 3u);

  // The resampler's filter takes what lies near the top of the band out of noise; what the
  // encoding sees of it stays, at the same samples: no delay.
  kernels::PatternSamples nearly = pattern_at_speed(pattern, 1e-6);
  const auto correlation = [&](int lag) {
    double product = 0;
    double power = 0;
    for (std::size_t at = 100; at + 100 < Block; ++at) {
      const double original = pattern[at] - 128.0;
      product += original * (nearly[static_cast<std::size_t>(static_cast<int>(at) + lag)] - 128.0);
      power += original * original;
    }
    return product / power;
  };
  EXPECT_GT(correlation(0), 0.95);
  EXPECT_LT(std::fabs(correlation(1)), 0.1);
  EXPECT_LT(std::fabs(correlation(-1)), 0.1);
  kernels::PatternSamples original = pattern;
  kernels::EncodedSignal original_code;
  kernels::EncodedSignal nearly_code;
  kernels::encode_block(original, original_code);
  kernels::encode_block(nearly, nearly_code);
  std::size_t equal_bits = 0;
  for (std::size_t byte = 0; byte < original_code.size(); ++byte) {
    equal_bits += 8 - static_cast<std::size_t>(std::popcount(
                          static_cast<unsigned>(original_code[byte] ^ nearly_code[byte])));
  }
  EXPECT_GT(equal_bits, Block * 98 / 100);
}

// The best variant of each pattern is found whatever group it is in: a block holding the second
// pattern at -0.3 % gets its statistics from the variant at that speed, and the first pattern,
// not in the block, gets its own best.
TEST(SpeedVariants, EachPatternGetsItsBestVariantsStatistics) {
  const std::vector<kernels::PatternSamples> patterns = {noise_pattern(1), noise_pattern(2)};
  kernels::AgreementTable table;
  kernels::build_agreement_table(table);
  const SpeedVariants variants = prepare_speed_variants(patterns, table, 0.5);
  ASSERT_EQ(variants.codes.size(), 2u);
  ASSERT_EQ(variants.every.groups.size(), (2 * 51 + 2) / 3);
  kernels::PatternSamples block = pattern_at_speed(patterns[1], -0.3);
  kernels::EncodedSignal live;
  kernels::encode_block(block, live);
  const kernels::EncodedSignal history = first_history_code();
  const BlockCodes codes{&history, &live};
  VariantComparison best;
  compare_blocks_at_speeds(kernels::KernelForm::Fast, variants, std::span(&codes, 1),
                           std::span(&best, 1));
  EXPECT_NEAR(best.matched.speed_percent[1], -0.3, 1e-9);
  EXPECT_EQ(best.matched.code[1],
            &variants.codes[1][std::size_t(std::find(variants.speeds_percent.begin(),
                                                     variants.speeds_percent.end(),
                                                     best.matched.speed_percent[1]) -
                                           variants.speeds_percent.begin())]);
  EXPECT_GE(kernels::compute_coincidence(best.stats[1]), 27u);
  EXPECT_LT(kernels::compute_coincidence(best.stats[0]), 27u);
  // Each pattern's statistics are the highest coincidence over all its variants, one variant
  // at a time.
  for (std::size_t pattern = 0; pattern < 2; ++pattern) {
    unsigned highest = 0;
    for (const kernels::EncodedSignal& code : variants.codes[pattern]) {
      PatternGroup one;
      one.agreement_table = table;
      one.codes[0] = code;
      one.count = 1;
      highest = std::max<unsigned>(highest, kernels::compute_coincidence(compare_group(
                                                kernels::KernelForm::Fast, one, history, live)[0]));
    }
    EXPECT_EQ(kernels::compute_coincidence(best.stats[pattern]), highest) << pattern;
  }
}

}  // namespace
}  // namespace block_stream
