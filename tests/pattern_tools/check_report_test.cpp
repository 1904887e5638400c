/*
 * Runs the pattern check on synthetic sounds and compares what is made of its findings, the text
 * report and the picture's data, with the findings themselves. Each test makes samples, passes
 * them to check_pattern and hands the result on; the picture takes the same samples again.
 * Expected values come mostly from the findings, so changed measurements alone need not break the
 * tests.
 */
#include "pattern_tools/check_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pattern_tools/pattern_check.h"
#include "test_sounds.h"

namespace pattern_tools {
namespace {

TEST(CheckReport, TheVerdictThenTwoLinesAFinding) {
  const PatternFindings findings =
      check_pattern(pattern_testing::card_samples(pattern_testing::murmur(kernels::BlockSamples)));
  const std::string text = check_report("p.wav", findings);
  // rfind from position 0 can match only at the very start, so this tests a prefix.
  EXPECT_EQ(text.rfind("p.wav: good\n  rise bits [good]: ", 0), 0u) << text;
  // One verdict line and two lines for each finding: six findings would give 1 + 2 * 6 = 13
  // newlines.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'),
            static_cast<long>(1 + 2 * findings.findings.size()));
  for (const Finding& finding : findings.findings) {
    EXPECT_NE(text.find("\n  " + finding.name + " [good]: " + finding.measurement + "\n    " +
                        finding.advice + "\n"),
              std::string::npos)
        << finding.name;
  }
}

TEST(CheckReport, ThePictureHoldsWhatTheCheckFound) {
  // The quarter-second loop gives the check a strong repeat away from zero shift, which the last
  // expectation needs.
  const kernels::PatternSamples samples = pattern_testing::card_samples(
      pattern_testing::looped(pattern_testing::murmur(kernels::BlockSamples),
                              pattern_testing::Rate / 4, kernels::BlockSamples));
  const PatternFindings findings = check_pattern(samples);
  const plots::PatternPicture picture = pattern_picture("p.wav", samples, findings);
  EXPECT_EQ(picture.title, std::string("p.wav: ") + verdict_name(findings.verdict));
  // With both ends given, equal also fails on a difference in length.
  EXPECT_TRUE(
      std::equal(samples.begin(), samples.end(), picture.samples.begin(), picture.samples.end()));
  ASSERT_EQ(picture.rise_bits.size(), kernels::BlockSamples);
  EXPECT_EQ(
      static_cast<unsigned>(std::count(picture.rise_bits.begin(), picture.rise_bits.end(), true)),
      findings.rise_bits);
  ASSERT_EQ(picture.bands.size(), findings.bands.size());
  EXPECT_EQ(picture.bands.back().high_hz, 3072.0);
  EXPECT_EQ(picture.self_agreement, findings.self_agreement);
  EXPECT_EQ(picture.best_other_alignment, findings.best_other_shift);
  // Keeps the line above from passing on two zeros.
  EXPECT_NE(picture.best_other_alignment, 0u);
}

// The picture's shares of energy kept come from the check's own figures: for sounds whose bands
// above or below them hold next to nothing but the rounding of the smoothing, each band's share
// lies within 0 to 100 % and the bands add up to the share the check reports.
TEST(CheckReport, ThePicturesSharesOfEnergyKeptAddUpToTheChecks) {
  const std::pair<const char*, kernels::PatternSamples> sounds[] = {
      {"a 140 Hz tone",
       pattern_testing::card_samples(pattern_testing::tone(140, kernels::BlockSamples))},
      {"a 1 kHz tone, short",
       pattern_testing::card_samples(pattern_testing::tone(1000, 6000, 0.3F))},
      {"murmur", pattern_testing::card_samples(pattern_testing::murmur(kernels::BlockSamples))},
  };
  for (const auto& [what, samples] : sounds) {
    const PatternFindings findings = check_pattern(samples);
    const plots::PatternPicture picture = pattern_picture("p.wav", samples, findings);
    // Each share is a percentage of the whole sound's energy, not of its own band's, which is why
    // they can be summed.
    const std::vector<double> shares = plots::kept_percent_per_band(picture.bands);
    ASSERT_EQ(shares.size(), picture.bands.size()) << what;
    double sum = 0;
    for (const double share : shares) {
      EXPECT_GE(share, 0) << what;
      EXPECT_LE(share, 100) << what;
      sum += share;
    }
    // The check reports a fraction and the picture percent: 0.5 must come out as 50.
    EXPECT_NEAR(sum, 100 * findings.kept_energy_share, 1e-6) << what;
    EXPECT_NEAR(plots::kept_percent(picture.bands), 100 * findings.kept_energy_share, 1e-6) << what;
  }
}

}  // namespace
}  // namespace pattern_tools
