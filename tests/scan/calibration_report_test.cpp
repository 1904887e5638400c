/*
 * Hand-built block counts go through `calibrate_threshold`, and the resulting calibration is
 * placed in a `CalibrationReport` beside the background it came from. The report is then written
 * as text, and in the first test also turned into a picture, and the output is searched for exact
 * figures. Both tests use the same counts, so the expected numbers can be worked out by hand. The
 * report's parallel lists must agree in order and length: one background, calibration and current
 * threshold per pattern.
 */
#include "scan/calibration_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace scan {
namespace {

// One pattern whose background reaches 12 over a tail that halves, so that its rows past 11 are
// extrapolated, with first blocks left out that reach 25, and one hit below the suggestion.
TEST(CalibrationReport, MarksEachFigureAndEndsWithTheThresholds) {
  CalibrationReport report;
  report.background_recordings = 1;
  report.first_blocks_left_out = 1;
  report.hit_recordings = 2;
  // Background recordings come first, then hits, so index 0 in `highest_recording` names
  // night.flac.
  report.recording_paths = {"night.flac", "hit1.wav", "hit2.wav"};
  report.pattern_paths = {"bell.wav"};
  report.current_thresholds = {27};
  PatternBackground background;
  // The index is a coincidence and the value is how many blocks had exactly that one. They add up
  // to 1,280 blocks of 3 s, about 1.07 hours. Blocks at or above each step halve from 1,280 at 6
  // to 20 at 12, and 20 blocks in that time are 18.75 per hour, shown as 19.
  background.counts = {0, 0, 0, 0, 0, 0, 640, 320, 160, 80, 40, 20, 20};
  background.highest = 12;
  background.highest_recording = 0;
  // Blocks count from 1, so block 9 starts at 8 * 3 = 24 s.
  background.highest_block = 9;
  // Kept out of `counts`, so it changes neither the rates nor the margin; it is reported because
  // 25 is not below the suggested 23.
  background.highest_first_block = 25;
  background.hits = {15, 40};
  report.backgrounds = {background};
  // Past 12 the rate goes on halving: 9.4 at 13, 0.29 at 18, about 0.018 at 22 and 0.009 at 23,
  // the first to meet the target.
  report.calibrations = {calibrate_threshold(background.counts, report.target_per_hour, 27)};
  ASSERT_EQ(report.calibrations[0].suggested, 23u);

  std::ostringstream out;
  write_calibration_report(out, report);
  const std::string text = out.str();
  for (const char* expected : {
           "Calibration over 1 background recording: 1,280 blocks, 1.1 hours of sound\n"
           "first block left out: compared after the noise history a run\nstarts with, not after "
           "the "
           "sound before it as every later block\n",
           "            6         640       1,280                 1200  observed\n",
           "           12          20          20                   19  observed\n",
           "           13           0           0                  9.4  extrapolated\n",
           "           18           0           0                 0.29  extrapolated\n",
           "  highest background coincidence: 12, in block 9 (at 24.000 s) of night.flac\n"
           "  the first blocks left out reach 25, the suggestion or more: a scan detects in those "
           "that reach it\n",
           "  margin 11 coincidence steps over the highest background coincidence\n",
           "  hits (2 recordings): 40 15; 23 keeps 1 of 2, 27 keeps 1\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
  }
  // The padding matches the table's threshold column, so the 24.000 s above cannot match. The rows
  // stop before 24.
  EXPECT_EQ(text.find("           24 "), std::string::npos) << text;
  EXPECT_EQ(text.find("warning"), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\nthresholds=23\n")) << text;

  // The picture labels the thresholds with the report's own figures, extrapolated ones too.
  const plots::CalibrationPicture picture = calibration_picture(report);
  ASSERT_EQ(picture.lanes.size(), 1u);
  // The index is the threshold itself, from 0 to 99.
  ASSERT_EQ(picture.lanes[0].estimated_per_hour.size(), 100u);
  EXPECT_DOUBLE_EQ(picture.lanes[0].estimated_per_hour[18],
                   report.calibrations[0].rates[18].per_hour);
  EXPECT_GT(picture.lanes[0].estimated_per_hour[23], 0);
  EXPECT_EQ(text.find("the current threshold"), std::string::npos) << text;

  // Where the background reaches the threshold in use, the operator is told to listen.
  report.current_thresholds = {12};
  // The calibration is still the one made with 27; only the report's current threshold has
  // changed. The 20 blocks are those counted at 12.
  std::ostringstream warned;
  write_calibration_report(warned, report);
  EXPECT_NE(warned.str().find("  20 background blocks reach the current threshold 12: listen to "
                              "them; the pattern's own sound\n"),
            std::string::npos)
      << warned.str();
}

// A suggestion less than 2 steps above the highest background block is warned of, with what
// one step lower gives.
TEST(CalibrationReport, WarnsOfAMarginUnderTwoSteps) {
  struct Case {
    double target_per_hour;
    const char* margin;
    const char* warning;  // empty: none
  };
  // The suggestion is the lowest threshold whose rate is within the target, and the margin is that
  // less 12. A target of 9.5 gives 13 (9.4 per hour), margin 1; 19 gives 12 (18.75), margin 0; 100
  // gives 10 (75), margin -2, since 9 would give 150.
  const Case cases[] = {
      {0.01, "  margin 11 coincidence steps", ""},
      {5, "  margin 2 coincidence steps", ""},
      {9.5, "  margin 1 coincidence step over",
       "  warning: a margin under 2 steps: one step lower, 20 background blocks reach it (19 "
       "false detections per hour);\n"},
      {19,
       "  margin 0 coincidence steps over the highest background coincidence (20 blocks reach "
       "it)\n",
       "  warning: a margin under 2 steps: one step lower, 40 background blocks reach it (38 "
       "false detections per hour);\n"},
      {100, "  margin -2 coincidence steps",
       "  warning: a margin under 2 steps: one step lower, 160 background blocks reach it (150 "
       "false detections per hour);\n"},
  };
  CalibrationReport report;
  report.background_recordings = 1;
  report.recording_paths = {"night.flac"};
  report.pattern_paths = {"bell.wav"};
  report.current_thresholds = {27};
  PatternBackground background;
  background.counts = {0, 0, 0, 0, 0, 0, 640, 320, 160, 80, 40, 20, 20};
  // Must match the last filled index of `counts`, as the margin is measured from it.
  background.highest = 12;
  report.backgrounds = {background};
  for (const Case& test_case : cases) {
    // The report and the calibration must be given the same target, so both are renewed for each
    // case.
    report.target_per_hour = test_case.target_per_hour;
    report.calibrations = {calibrate_threshold(background.counts, test_case.target_per_hour, 27)};
    std::ostringstream out;
    write_calibration_report(out, report);
    const std::string text = out.str();
    EXPECT_NE(text.find(test_case.margin), std::string::npos) << test_case.margin << "\nin\n"
                                                              << text;
    if (*test_case.warning == '\0') {
      EXPECT_EQ(text.find("warning"), std::string::npos) << text;
    } else {
      EXPECT_NE(text.find(test_case.warning), std::string::npos) << test_case.warning << "\nin\n"
                                                                 << text;
    }
  }
}

}  // namespace
}  // namespace scan
