#include "scan/threshold_calibration.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace scan {
namespace {

constexpr unsigned Current = block_stream::DefaultThreshold;

// 12,288 blocks (10.24 hours) whose coincidences are 10 or more, each step up reached by half
// the blocks that reach the one below, down to 3 blocks at 22: the tail's line is exact, and
// its 8 points from 14 (768 blocks, the first under a tenth) to 21 (6 blocks, the last that 5
// reach) are all fitted.
constexpr std::uint64_t GeometricBlocks = 12'288;
constexpr unsigned GeometricHighest = 22;

CoincidenceCounts geometric_background() {
  CoincidenceCounts counts(GeometricHighest + 1, 0);
  std::uint64_t reaching = GeometricBlocks;
  for (unsigned coincidence = 10; coincidence < GeometricHighest; ++coincidence) {
    counts[coincidence] = reaching / 2;
    reaching /= 2;
  }
  counts[GeometricHighest] = reaching;
  return counts;
}

double geometric_hours() {
  return hours_of_blocks(GeometricBlocks);
}

// What the line says of `threshold` in the geometric background: 6 blocks at 21, halving.
double geometric_tail_per_hour(unsigned threshold) {
  return 6 * std::ldexp(1.0, -static_cast<int>(threshold - 21)) / geometric_hours();
}

TEST(ThresholdCalibration, CountsTheBlocksReachingEachThresholdAsTheRatePerHour) {
  const ThresholdCalibration calibration =
      calibrate_threshold(geometric_background(), DefaultTargetPerHour, Current);
  EXPECT_EQ(calibration.blocks, GeometricBlocks);
  EXPECT_DOUBLE_EQ(calibration.hours, 10.24);
  EXPECT_EQ(calibration.lowest, 10u);
  EXPECT_EQ(calibration.highest, GeometricHighest);
  for (unsigned threshold = 0; threshold <= 22; ++threshold) {
    const std::uint64_t reaching =
        threshold <= 10 ? GeometricBlocks : GeometricBlocks >> (threshold - 10);
    EXPECT_EQ(calibration.rates[threshold].blocks_reaching, reaching) << threshold;
    // At 22 the count and the line agree: either may give the figure.
    EXPECT_NEAR(calibration.rates[threshold].per_hour / (static_cast<double>(reaching) / 10.24), 1,
                1e-12)
        << threshold;
    if (threshold < 22) {
      EXPECT_EQ(calibration.rates[threshold].figure, RateFigure::Observed) << threshold;
    }
  }
  EXPECT_DOUBLE_EQ(calibration.rates[10].per_hour, 1200);
  EXPECT_DOUBLE_EQ(calibration.rates[15].per_hour, 37.5);
}

TEST(ThresholdCalibration, CarriesTheUpperTailOnBeyondTheThinCounts) {
  const ThresholdCalibration calibration =
      calibrate_threshold(geometric_background(), DefaultTargetPerHour, Current);
  ASSERT_TRUE(calibration.tail);
  EXPECT_EQ(calibration.tail->first, 14u);
  EXPECT_EQ(calibration.tail->last, 21u);
  EXPECT_EQ(calibration.tail->anchor, 21u);
  EXPECT_NEAR(calibration.tail->slope, std::log(0.5), 1e-12);
  for (unsigned threshold = 23; threshold <= block_stream::HighestThreshold; ++threshold) {
    const ThresholdRate& rate = calibration.rates[threshold];
    EXPECT_EQ(rate.figure, RateFigure::Extrapolated) << threshold;
    EXPECT_EQ(rate.blocks_reaching, 0u);
    EXPECT_NEAR(rate.per_hour / geometric_tail_per_hour(threshold), 1, 1e-9) << threshold;
    // Downwards from the last count enough blocks reach, and never below what was seen.
    EXPECT_LT(rate.per_hour, calibration.rates[threshold - 1].per_hour) << threshold;
    EXPECT_LT(rate.per_hour, calibration.rates[21].per_hour) << threshold;
    EXPECT_GT(rate.per_hour, 0) << threshold;
  }
  // 6 / 64 blocks in 10.24 hours is the first rate at or under one per 100 hours.
  EXPECT_EQ(calibration.suggested, 27u);
  EXPECT_EQ(calibration.basis, SuggestionBasis::Extrapolated);
  EXPECT_GT(calibration.rates[26].per_hour, DefaultTargetPerHour);
  EXPECT_EQ(calibration.margin(), 5);
}

struct TargetCase {
  double target_per_hour;
  unsigned suggested;
  SuggestionBasis basis;
};

TEST(ThresholdCalibration, SuggestsTheLowestThresholdThatKeepsToTheTarget) {
  const double hours = geometric_hours();
  const TargetCase cases[] = {
      {1200, 0, SuggestionBasis::Observed},  // every block a detection
      {1199.9, 11, SuggestionBasis::Observed},
      {37.5, 15, SuggestionBasis::Observed},  // the rate at 15 exactly
      {37.4, 16, SuggestionBasis::Observed},
      {1e-9, 51, SuggestionBasis::Extrapolated},
      // Only the highest threshold there is: reached just, or not at all.
      {geometric_tail_per_hour(99) * (1 + 1e-9), 99, SuggestionBasis::Extrapolated},
      {geometric_tail_per_hour(99) * (1 - 1e-9), 99, SuggestionBasis::Unreachable},
      {1e-30, 99, SuggestionBasis::Unreachable},
  };
  for (const TargetCase& test_case : cases) {
    const ThresholdCalibration calibration =
        calibrate_threshold(geometric_background(), test_case.target_per_hour, Current);
    EXPECT_EQ(calibration.suggested, test_case.suggested) << test_case.target_per_hour;
    EXPECT_EQ(calibration.basis, test_case.basis) << test_case.target_per_hour;
    EXPECT_NEAR(calibration.hours, hours, 1e-12);
  }
}

// A lone block far above the rest is a count the line cannot undercut: the suggestion for a
// rate the background is too short to show goes above it.
TEST(ThresholdCalibration,
     NeverSuggestsAThresholdTheBackgroundReachedWhenItIsTooShortToShowTheTarget) {
  CoincidenceCounts counts = geometric_background();
  counts.resize(41, 0);
  counts[40] = 2;
  const ThresholdCalibration calibration =
      calibrate_threshold(counts, DefaultTargetPerHour, Current);
  EXPECT_EQ(calibration.highest, 40u);
  for (unsigned threshold = 30; threshold <= 40; ++threshold) {
    EXPECT_EQ(calibration.rates[threshold].figure, RateFigure::Observed) << threshold;
    EXPECT_DOUBLE_EQ(calibration.rates[threshold].per_hour, 2 / calibration.hours) << threshold;
  }
  EXPECT_EQ(calibration.rates[41].figure, RateFigure::Extrapolated);
  EXPECT_EQ(calibration.suggested, 41u);
  EXPECT_EQ(calibration.margin(), 1);
}

struct NoTailCase {
  const char* name;
  CoincidenceCounts counts;
  unsigned current_threshold;
  unsigned highest;
  unsigned suggested;
};

// Silence, a background of two values, or too few blocks: nothing says how rare a higher
// coincidence would be, so the suggestion is what was seen, never under the current threshold.
TEST(ThresholdCalibration, KeepsToTheCurrentThresholdWithoutATailToGoOn) {
  CoincidenceCounts two_values(51, 0);
  two_values[0] = 1000;
  two_values[50] = 20;
  const NoTailCase cases[] = {
      {"all zero", {1200}, Current, 0, Current},
      {"all zero, low current", {1200}, 0, 0, 1},
      {"two values", two_values, Current, 50, 51},
      {"three blocks", {0, 0, 0, 0, 0, 1, 1, 1}, Current, 7, Current},
  };
  for (const NoTailCase& test_case : cases) {
    const ThresholdCalibration calibration =
        calibrate_threshold(test_case.counts, DefaultTargetPerHour, test_case.current_threshold);
    EXPECT_FALSE(calibration.tail) << test_case.name;
    EXPECT_EQ(calibration.highest, test_case.highest) << test_case.name;
    EXPECT_EQ(calibration.suggested, test_case.suggested) << test_case.name;
    EXPECT_EQ(calibration.basis, SuggestionBasis::NoTail) << test_case.name;
    for (const ThresholdRate& rate : calibration.rates) {
      EXPECT_EQ(rate.figure, RateFigure::Observed) << test_case.name;
    }
  }
}

// The pattern's own sound in the background: blocks above the highest threshold make every
// threshold too low for the target.
TEST(ThresholdCalibration, GivesTheHighestThresholdWhenTheBackgroundReachesAboveIt) {
  CoincidenceCounts counts = geometric_background();
  counts.resize(151, 0);
  counts[150] = 10;
  const ThresholdCalibration calibration =
      calibrate_threshold(counts, DefaultTargetPerHour, Current);
  EXPECT_EQ(calibration.highest, 150u);
  EXPECT_EQ(calibration.suggested, block_stream::HighestThreshold);
  EXPECT_EQ(calibration.basis, SuggestionBasis::Unreachable);
  EXPECT_EQ(calibration.rates[block_stream::HighestThreshold].blocks_reaching, 10u);
  EXPECT_EQ(calibration.margin(), -51);
}

TEST(ThresholdCalibration, CountsTheHitsThatReachAThreshold) {
  const std::vector<unsigned> hits = {35, 27, 26, 12};
  EXPECT_EQ(hits_reaching(hits, 27), 2u);
  EXPECT_EQ(hits_reaching(hits, 0), 4u);
  EXPECT_EQ(hits_reaching(hits, 36), 0u);
  EXPECT_EQ(hits_reaching({}, 0), 0u);
}

}  // namespace
}  // namespace scan
