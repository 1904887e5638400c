#include "pattern_tools/pattern_maker.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "pattern_tools/pattern_check.h"
#include "test_sounds.h"

namespace pattern_tools {
namespace {

using pattern_testing::murmur;
using pattern_testing::Rate;

std::vector<float> joined(std::initializer_list<std::vector<float>> parts) {
  std::vector<float> sound;
  for (const std::vector<float>& part : parts) {
    sound.insert(sound.end(), part.begin(), part.end());
  }
  return sound;
}

unsigned peak_steps(const kernels::PatternSamples& samples) {
  unsigned peak = 0;
  for (const std::uint8_t sample : samples) {
    peak = std::max(peak, static_cast<unsigned>(std::abs(sample - 128)));
  }
  return peak;
}

// Without a start, the window is the one the comparison can use best: here the 3 s of sound
// between silence, not a window that takes in the silence.
TEST(PatternMaker, ChoosesTheWindowTheComparisonCanUseBest) {
  const std::vector<float> silence(2 * Rate, 0.0F);
  const std::vector<float> sound = joined({silence, murmur(3 * Rate), silence});
  auto made = make_pattern(sound, std::nullopt);
  ASSERT_TRUE(made.ok()) << made.error();
  EXPECT_NEAR(static_cast<double>(made->start_sample), 2.0 * Rate, Rate / 8.0);
  EXPECT_EQ(made->padded_samples, 0u);
  EXPECT_EQ(check_pattern(made->samples).verdict, Verdict::Good);
}

// A long quiet stretch before the loud one: the loud one is chosen, though many quiet windows
// would be accepted too.
TEST(PatternMaker, PrefersTheLoudStretchToManyQuietOnes) {
  std::vector<float> quiet = murmur(10 * Rate, 5);
  for (float& value : quiet) {
    value *= 0.2F;
  }
  const std::vector<float> sound = joined({quiet, murmur(3 * Rate, 6), quiet});
  auto made = make_pattern(sound, std::nullopt);
  ASSERT_TRUE(made.ok());
  EXPECT_NEAR(static_cast<double>(made->start_sample), 10.0 * Rate, Rate / 8.0);
}

TEST(PatternMaker, NormalisesTheWindowAndRoundsAsTheCardDoes) {
  const std::vector<float> quiet = [] {
    std::vector<float> sound = murmur(kernels::BlockSamples);
    for (float& value : sound) {
      value *= 0.05F;
    }
    return sound;
  }();
  auto made = make_pattern(quiet, std::nullopt);
  ASSERT_TRUE(made.ok());
  // The loudest few of the window land at 0.98 of full scale, a very few clip.
  EXPECT_GE(peak_steps(made->samples), 125u);
  EXPECT_GT(made->gain_db, 20.0);
  EXPECT_LE(std::count(made->samples.begin(), made->samples.end(), 0) +
                std::count(made->samples.begin(), made->samples.end(), 255),
            2);
}

TEST(PatternMaker, TakesTheWindowAtTheStartGiven) {
  const std::vector<float> sound = joined({murmur(Rate, 3), murmur(4 * Rate, 4)});
  auto from_one = make_pattern(sound, Rate);
  ASSERT_TRUE(from_one.ok());
  EXPECT_EQ(from_one->start_sample, Rate);
  auto direct = make_pattern(murmur(4 * Rate, 4), 0);
  ASSERT_TRUE(direct.ok());
  EXPECT_EQ(from_one->samples, direct->samples);
  auto past = make_pattern(sound, sound.size());
  ASSERT_FALSE(past.ok());
  EXPECT_EQ(past.error(), "the sound lasts 5.000 s: the start is past its end");
}

TEST(PatternMaker, PadsAShortSoundWithSilenceAndTheCheckSaysSo) {
  auto made = make_pattern(murmur(Rate), std::nullopt);
  ASSERT_TRUE(made.ok());
  EXPECT_EQ(made->sound_samples, Rate);
  EXPECT_EQ(made->padded_samples, kernels::BlockSamples - Rate);
  EXPECT_TRUE(std::all_of(made->samples.begin() + Rate, made->samples.end(),
                          [](std::uint8_t sample) { return sample == 0x80; }));
  const PatternFindings findings = check_pattern(made->samples);
  EXPECT_GE(findings.trailing_silence, kernels::BlockSamples - Rate);
  EXPECT_NE(findings.verdict, Verdict::Good);
}

}  // namespace
}  // namespace pattern_tools
