#include "pattern_tools/pattern_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "test_sounds.h"

namespace pattern_tools {
namespace {

using pattern_testing::card_samples;
using pattern_testing::looped;
using pattern_testing::murmur;
using pattern_testing::Rate;
using pattern_testing::tone;

// Looks a finding up by its exact name, so renaming one in the checker breaks these tests.
// ADD_FAILURE does not stop the test: the caller goes on with a default Finding, and the message
// tells which name was absent.
Finding finding_named(const PatternFindings& findings, const std::string& name) {
  const auto found = std::find_if(findings.findings.begin(), findings.findings.end(),
                                  [&](const Finding& each) { return each.name == name; });
  if (found == findings.findings.end()) {
    ADD_FAILURE() << "no finding " << name;
    return {};
  }
  return *found;
}

TEST(PatternCheck, AGoodSoundPassesEveryFinding) {
  const PatternFindings findings = check_pattern(card_samples(murmur(kernels::BlockSamples)));
  EXPECT_EQ(findings.verdict, Verdict::Good);
  ASSERT_EQ(findings.findings.size(), 6u);
  for (const Finding& finding : findings.findings) {
    EXPECT_EQ(finding.verdict, Verdict::Good) << finding.name << ": " << finding.measurement;
    EXPECT_FALSE(finding.advice.empty()) << finding.name;
  }
  EXPECT_GE(findings.rise_bits, NeededRiseBits);
  EXPECT_GT(findings.kept_energy_share, 0.5);
  EXPECT_EQ(findings.leading_silence + findings.trailing_silence, 0u);
  EXPECT_LE(findings.repeat_share, 0.01);
  EXPECT_GE(findings.coincidences.clean, 40u);
  EXPECT_EQ(findings.self_agreement.size(), kernels::BlockSamples);
  EXPECT_EQ(findings.self_agreement[0], kernels::BlockSamples);
}

// Each weakness a pattern can have, shown by the finding that names it.
TEST(PatternCheck, EachWeaknessShowsInItsFinding) {
  const std::vector<float> sound = murmur(kernels::BlockSamples);
  struct Case {
    const char* what;
    kernels::PatternSamples samples;
    const char* finding;
    Verdict at_least;
  };
  const Case cases[] = {
      // The smoothing passes little above about 1.5 kHz.
      {"a 2 kHz tone", card_samples(tone(2000, kernels::BlockSamples)),
       "energy kept by the smoothing", Verdict::Unusable},
      {"0.6 s of sound padded with silence", card_samples(murmur(Rate * 6 / 10)), "silence",
       Verdict::Poor},
      {"a quarter second looped", card_samples(looped(sound, Rate / 4, kernels::BlockSamples)),
       "self-similarity", Verdict::Poor},
      // Fewer steps to rise by: a recording of it a little lower loses more of its rise bits.
      {"the good sound 14 dB down", card_samples(sound, 0.2F), "occurrence", Verdict::Poor},
      {"the good sound 30 dB down", card_samples(sound, 0.03F), "level", Verdict::Poor},
      {"the good sound 30 dB down", card_samples(sound, 0.03F), "rise bits", Verdict::Unusable},
      {"clipped", card_samples(sound, 8.0F), "level", Verdict::Poor},
      {"silence", card_samples({}), "rise bits", Verdict::Unusable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PatternFindings findings = check_pattern(c.samples);
    const Finding finding = finding_named(findings, c.finding);
    EXPECT_GE(finding.verdict, c.at_least) << finding.measurement;
    EXPECT_GE(findings.verdict, c.at_least);
  }
}

TEST(PatternCheck, MeasuresWhatItReports) {
  {
    const PatternFindings findings = check_pattern(card_samples(tone(2000, kernels::BlockSamples)));
    EXPECT_LT(findings.kept_energy_share, 0.05);
    EXPECT_GT(findings.bands.back().energy, 0.9 * findings.bands.front().energy);
  }
  {
    // Silence is counted from the ends, to the sample the sound stops.
    std::vector<float> sound(Rate / 2, 0.0F);
    const std::vector<float> middle = murmur(Rate);
    sound.insert(sound.end(), middle.begin(), middle.end());
    const PatternFindings findings = check_pattern(card_samples(sound));
    // The block is 3 s long: half a second of zeros, one second of noise, and 1.5 s of fill from
    // card_samples. The margin of 8 samples leaves room for noise at the edges that rounds to
    // silence.
    EXPECT_NEAR(static_cast<double>(findings.leading_silence), Rate / 2, 8);
    EXPECT_NEAR(static_cast<double>(findings.trailing_silence), kernels::BlockSamples - 1.5 * Rate,
                8);
  }
  {
    // A loop repeats at its period: the best shift away from zero, firing again nearly
    // wherever an occurrence falls.
    const PatternFindings findings =
        check_pattern(card_samples(looped(murmur(Rate), Rate / 4, kernels::BlockSamples)));
    // Shifting by any multiple of the period lines the loop up with itself, so the test takes
    // whichever multiple scores best instead of the period alone.
    EXPECT_EQ(findings.best_other_shift % (Rate / 4), 0u) << findings.best_other_shift;
    EXPECT_GT(findings.repeat_share, 0.5);
    EXPECT_GE(findings.repeat_coincidence, StartThreshold);
  }
  {
    const PatternFindings findings = check_pattern(card_samples(murmur(kernels::BlockSamples), 8));
    EXPECT_GT(findings.clipped_samples, 1000u);
    // Steps are counted from the middle value 128. Only a sample of 0 is 128 steps away, as 255 is
    // just 127 above, so this peak shows that the negative side reached its limit.
    EXPECT_EQ(findings.peak_steps, 128u);
  }
}

// The occurrence finding tells where occurrences over backgrounds of each level lie against the
// background alone, and the threshold it advises finds them where they stand clear of it.
TEST(PatternCheck, OccurrenceAdviceComesFromWhereOccurrencesAndBackgroundLie) {
  const std::vector<float> sound = murmur(kernels::BlockSamples);
  struct Case {
    const char* what;
    kernels::PatternSamples samples;
  };
  const Case cases[] = {
      {"a good sound", card_samples(sound)},
      {"the good sound 10 dB down", card_samples(sound, 0.3F)},
      {"the good sound 14 dB down", card_samples(sound, 0.2F)},
      {"a quarter second looped", card_samples(looped(sound, Rate / 4, kernels::BlockSamples))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const PatternFindings findings = check_pattern(c.samples);
    const CoincidenceSpread& spread = findings.coincidences;
    ASSERT_EQ(spread.occurrences.size(), std::size(BackgroundLevelsDb));
    // A louder background costs an occurrence coincidence.
    for (std::size_t level = 0; level < spread.occurrences.size(); ++level) {
      const OccurrenceSpread& at = spread.occurrences[level];
      EXPECT_LE(at.lowest, at.highest);
      if (level > 0) {
        EXPECT_LE(at.lowest, spread.occurrences[level - 1].highest) << at.background_db << " dB";
      }
    }
    const Finding occurrence = finding_named(findings, "occurrence");
    const std::string& advice = occurrence.advice;
    const auto named = advice.find("a threshold near ");
    const bool clear = spread.occurrences.back().lowest >= spread.background_highest + 2;
    EXPECT_EQ(advice.find("among the background's own") == std::string::npos, clear) << advice;
    if (named != std::string::npos) {
      const unsigned threshold = static_cast<unsigned>(std::stoul(advice.substr(named + 17)));
      EXPECT_EQ(occurrence.verdict, Verdict::Poor);
      EXPECT_LT(threshold, StartThreshold);
      EXPECT_GE(threshold, spread.background_highest + 2) << advice;
      // It finds every occurrence over a background 10 dB under them.
      EXPECT_LE(threshold, spread.occurrences[1].lowest) << advice;
    }
  }
}

TEST(PatternCheck, RiseBitsAreTheCodesInSampleOrder) {
  kernels::EncodedSignal code{};
  // The code is stored backwards: the first sample is the top bit of the last byte, and the last
  // sample the lowest bit of byte 0. One bit at each end catches a reversal of either the bytes or
  // the bits within them, since a wrong order would move them inwards.
  code[kernels::EncodedBytes - 1] = 0x80;  // the first sample
  code[0] = 0x01;                          // the last
  const std::vector<bool> bits = rise_bits_in_order(code);
  ASSERT_EQ(bits.size(), kernels::BlockSamples);
  EXPECT_TRUE(bits.front());
  EXPECT_TRUE(bits.back());
  EXPECT_EQ(std::count(bits.begin(), bits.end(), true), 2);
}

// A sound that repeats itself all through is still found, only counted more than once: poor,
// never unusable on that account.
TEST(PatternCheck, ASoundRepeatingThroughoutIsPoorNotUnusable) {
  const std::vector<float> sound = murmur(kernels::BlockSamples);
  const PatternFindings findings =
      check_pattern(card_samples(looped(sound, Rate / 2, kernels::BlockSamples)));
  EXPECT_GT(findings.repeat_share, 0.9);
  EXPECT_EQ(finding_named(findings, "self-similarity").verdict, Verdict::Poor);
}

}  // namespace
}  // namespace pattern_tools
