/*
 * Checks that the text report and the picture data say the same as the findings they are built
 * from. Both tests make samples from seeded noise, run check_pattern on them, and hold the result
 * of check_report or pattern_picture against those PatternFindings, so few measurements are
 * written here as fixed numbers.
 */
#include "pattern_tools/check_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "pattern_tools/pattern_check.h"
#include "test_sounds.h"

namespace pattern_tools {
namespace {

TEST(CheckReport, TheVerdictThenTwoLinesAFinding) {
  const PatternFindings findings =
      check_pattern(pattern_testing::card_samples(pattern_testing::murmur(kernels::BlockSamples)));
  const std::string text = check_report("p.wav", findings);
  EXPECT_EQ(text.rfind("p.wav: good\n  rise bits [good]: ", 0), 0u) << text;
  // One line for the verdict and two for each finding: six findings make 1 + 2 * 6 = 13 newlines,
  // the last line ended too.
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
  // Looping a quarter second gives the sound a strong match away from shift zero, so the picture
  // has another alignment to show, and the last expectation can ask for one that is not 0.
  const kernels::PatternSamples samples = pattern_testing::card_samples(
      pattern_testing::looped(pattern_testing::murmur(kernels::BlockSamples),
                              pattern_testing::Rate / 4, kernels::BlockSamples));
  const PatternFindings findings = check_pattern(samples);
  const plots::PatternPicture picture = pattern_picture("p.wav", samples, findings);
  EXPECT_EQ(picture.title, std::string("p.wav: ") + verdict_name(findings.verdict));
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
  EXPECT_NE(picture.best_other_alignment, 0u);
}

}  // namespace
}  // namespace pattern_tools
