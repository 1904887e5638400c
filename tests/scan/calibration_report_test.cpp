#include "scan/calibration_report.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace scan {
namespace {

// One pattern whose background reaches 12 (in a recording's first block) over a tail that
// halves, so that its rows past 11 are extrapolated, and one hit below the suggestion.
TEST(CalibrationReport, MarksEachFigureAndEndsWithTheThresholds) {
  CalibrationReport report;
  report.background_recordings = 1;
  report.hit_recordings = 2;
  report.recording_paths = {"night.flac", "hit1.wav", "hit2.wav"};
  report.pattern_paths = {"bell.wav"};
  report.current_thresholds = {27};
  PatternBackground background;
  background.counts = {0, 0, 0, 0, 0, 0, 640, 320, 160, 80, 40, 20, 20};
  background.highest = 12;
  background.highest_recording = 0;
  background.highest_block = 1;
  background.hits = {15, 40};
  report.backgrounds = {background};
  report.calibrations = {calibrate_threshold(background.counts, report.target_per_hour, 27)};
  ASSERT_EQ(report.calibrations[0].suggested, 23u);

  std::ostringstream out;
  write_calibration_report(out, report);
  const std::string text = out.str();
  for (const char* expected : {
           "Calibration over 1 background recording: 1,280 blocks, 1.1 hours of sound\n",
           "            6         640       1,280                 1200  observed\n",
           "           12          20          20                   19  observed\n",
           "           13           0           0                  9.4  extrapolated\n",
           "           18           0           0                 0.29  extrapolated\n",
           "  highest background coincidence: 12, in block 1 (at 0.000 s) of night.flac\n"
           "  (a first block: compared after the noise history a run starts with, as in a scan)\n",
           "  margin 11 over the highest background coincidence\n",
           "  hits (2 recordings): 40 15; 23 keeps 1 of 2, 27 keeps 1\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
  }
  EXPECT_EQ(text.find("           24 "), std::string::npos) << text;
  EXPECT_TRUE(text.ends_with("\n\nthresholds=23\n")) << text;

  // The picture labels the thresholds with the report's own figures, extrapolated ones too.
  const plots::CalibrationPicture picture = calibration_picture(report);
  ASSERT_EQ(picture.lanes.size(), 1u);
  ASSERT_EQ(picture.lanes[0].estimated_per_hour.size(), 100u);
  EXPECT_DOUBLE_EQ(picture.lanes[0].estimated_per_hour[18],
                   report.calibrations[0].rates[18].per_hour);
  EXPECT_GT(picture.lanes[0].estimated_per_hour[23], 0);
  EXPECT_EQ(text.find("the current threshold"), std::string::npos) << text;

  // Where the background reaches the threshold in use, the operator is told to listen.
  report.current_thresholds = {12};
  std::ostringstream warned;
  write_calibration_report(warned, report);
  EXPECT_NE(warned.str().find("  20 background blocks reach the current threshold 12: listen to "
                              "them; the pattern's own sound\n"),
            std::string::npos)
      << warned.str();
}

// A target rarer than any background can bear out: the figures under one false detection in
// 10,000 hours say so instead of giving digits, and nothing is written as an exponent.
TEST(CalibrationReport, RatesTooRareToMeasureAreSaidToBeBelowOneIn10000Hours) {
  CalibrationReport report;
  report.target_per_hour = 1e-6;
  report.background_recordings = 1;
  report.recording_paths = {"night.flac"};
  report.pattern_paths = {"bell.wav"};
  report.current_thresholds = {27};
  PatternBackground background;
  background.counts = {0, 0, 0, 0, 0, 0, 640, 320, 160, 80, 40, 20, 20};
  background.highest = 12;
  background.highest_block = 7;
  report.backgrounds = {background};
  report.calibrations = {calibrate_threshold(background.counts, report.target_per_hour, 27)};
  const unsigned suggested = report.calibrations[0].suggested;
  ASSERT_LT(report.calibrations[0].rates[suggested].per_hour, 1e-4);

  std::ostringstream out;
  write_calibration_report(out, report);
  const std::string text = out.str();
  const std::string suggested_row = std::string(11, ' ') + std::to_string(suggested) +
                                    "           0           0  below 1 in 10,000 h  extrapolated\n";
  for (const std::string& expected : {
           std::string("target: 1 false detection in 1000000 hours;"),
           suggested_row,
           "  suggested threshold " + std::to_string(suggested) +
               ": below 1 false detection in 10,000 h (extrapolated);\n",
       }) {
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\nin\n" << text;
  }
  EXPECT_EQ(text.find("e-"), std::string::npos) << text;
  EXPECT_EQ(text.find(" \n"), std::string::npos) << text;

  const plots::CalibrationPicture picture = calibration_picture(report);
  EXPECT_NE(picture.title.find("target 1 false detection in 1000000 hours"), std::string::npos)
      << picture.title;
}

}  // namespace
}  // namespace scan
