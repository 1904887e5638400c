// The pattern check's and the calibration's pictures, from made-up data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "picture_reading.h"
#include "plots/calibration_plot.h"
#include "plots/pattern_plot.h"
#include "support/result_checks.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace plots {
namespace {

constexpr std::uint32_t SignalBlue = 0x2961B3;    // palette::Signal
constexpr std::uint32_t DetectionRed = 0xD90000;  // palette::Detection
constexpr std::uint32_t SuggestedGreen = 0x1A9940;

// Fills each part of the picture by formula, so that the same `samples` gives the same picture and
// only the length differs between cases.
PatternPicture pattern_picture(std::size_t samples) {
  PatternPicture picture;
  picture.title = "door.wav: good";
  for (std::size_t index = 0; index < samples; ++index) {
    const double wave = 100 * std::sin(static_cast<double>(index) * 0.3) *
                        std::exp(-static_cast<double>(index) / 6000.0);
    // The wave stays within 100 of zero, so the sum lies between 28 and 228 and fits a byte
    // without wrapping.
    picture.samples.push_back(static_cast<std::uint8_t>(128 + wave));
    picture.rise_bits.push_back(index % 3 == 0);
  }
  for (int band = 0; band < 16; ++band) {
    // Sixteen bands of 192 each, up to 3072. The lower eight keep 80 % of their energy (band 0: 8
    // of 10) and the upper eight 1 % (band 8: 0.1 / 9 of 10 / 9), so the two curves part clearly
    // halfway.
    picture.bands.push_back({band * 192.0, band * 192.0 + 192, 10.0 / (band + 1),
                             band < 8 ? 8.0 / (band + 1) : 0.1 / (band + 1)});
  }
  for (std::size_t alignment = 0; alignment < samples; ++alignment) {
    // The pattern agrees wholly with itself unshifted and by about half elsewhere: for 18432
    // samples, 18432 at alignment 0 and 9216 to 9312 at the others. The longest case, 36864, still
    // fits 16 bits; a pattern above 65535 samples would wrap here.
    picture.self_agreement.push_back(
        static_cast<std::uint16_t>(alignment == 0 ? samples : samples / 2 + alignment % 97));
  }
  picture.best_other_alignment = samples / 3;
  picture.rise_bits_needed = 4833;
  return picture;
}

// Gives all lanes the same data under different names, so what the tests count in the picture
// should grow in step with the number of lanes.
CalibrationPicture calibration_picture(std::size_t lanes) {
  CalibrationPicture picture;
  picture.title = "calibration: music.flac";
  picture.background_hours = 10;
  picture.target_per_hour = 0.01;
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    CalibrationLane data;
    data.pattern_name = "pattern " + std::to_string(lane + 1);
    for (int value = 0; value < 100; ++value) {
      // The index is the coincidence and the entry the number of blocks that had it. The counts
      // fall from 20000 at 0 through 18 at 21 to 1 at 29, then stay 0, so the hits at 35 and 40
      // stand clear of the background.
      data.background_blocks.push_back(
          value < 30 ? static_cast<std::uint64_t>(20000 * std::exp(-value / 3.0)) : 0);
    }
    data.suggested_threshold = 21;
    data.current_threshold = 27;
    data.hit_coincidences = {35, 40, 40};
    picture.lanes.push_back(data);
  }
  return picture;
}

TEST(Pictures, ThePatternPictureHasItsSizeAndItsParts) {
  testing_support::ScratchDirectory directory;
  // One usual length, its double, and ten samples, far fewer than the picture has columns. The
  // cases write to the same path, each over the one before.
  for (const std::size_t samples : {std::size_t{18432}, std::size_t{18432 * 2}, std::size_t{10}}) {
    const PatternPicture picture = pattern_picture(samples);
    const std::string path = directory.file("pattern.png");
    ASSERT_TRUE(testing_support::done(draw_pattern(path, picture)));
    const plots_testing::Picture png = plots_testing::read_png(path);
    const PictureSize size = pattern_picture_size(picture);
    EXPECT_EQ(png.width, 1260) << samples;
    EXPECT_EQ(png.width, size.width) << samples;
    EXPECT_EQ(png.height, size.height) << samples;
    // The waveform and the curves, and the best alignment's mark.
    EXPECT_GT(plots_testing::pixels_of_colour(png, SignalBlue), 2000u) << samples;
    EXPECT_GT(plots_testing::pixels_of_colour(png, DetectionRed), 100u) << samples;
    EXPECT_GT(plots_testing::pixels_of_colour(png, SuggestedGreen), 1000u) << samples;
  }
  // Twice the rise bits, twice the rows: only the height grows.
  EXPECT_GT(pattern_picture_size(pattern_picture(18432 * 2)).height,
            pattern_picture_size(pattern_picture(18432)).height);
  // A picture with nothing filled in must still draw, here as SVG, which is told by the file's
  // ending.
  EXPECT_TRUE(testing_support::done(draw_pattern(directory.file("pattern.svg"), PatternPicture{})));
  EXPECT_TRUE(testing_support::read_text(directory.file("pattern.svg")).starts_with("<?xml"));
  // An ending that is neither kind is an error that names the whole path, even though the picture
  // itself could be drawn.
  EXPECT_TRUE(testing_support::failed_with(
      draw_pattern(directory.file("pattern.bmp"), pattern_picture(100)),
      "a picture is a .png or .svg file: " + directory.file("pattern.bmp")));
}

// What the smoothing keeps is a share of the pattern's whole energy: per band what it keeps
// there, the bands adding up to the whole, and never more than all of it, even where its
// rounding fills a band that held next to nothing with more than was there.
TEST(Pictures, TheEnergyKeptIsAShareOfTheWholeEnergyFromNoneToAll) {
  struct Case {
    const char* what;
    std::vector<SpectrumBand> bands;
    double overall;
    std::vector<double> per_band;
  };
  // Shares are of the total before smoothing, not of the band's own energy: with 50 and 50 before,
  // and 25 and 0 after, the first band is 25 %, not 50 %. In the low tone the second band grows
  // about twentyfold, yet is only 0.0022 % of the whole. Where 2 became 3, the 150 % is held at
  // 100. With a total of 0 nothing can be divided, so the overall share is 0 and the list is
  // empty, even though there is a band.
  const Case cases[] = {
      {"a low tone, its upper bands filled by the rounding",
       {{0, 250, 8.9e11, 8.46e11}, {250, 500, 9.05e5, 1.96e7}, {500, 1000, 2.75e6, 9.36e6}},
       100 * (8.46e11 + 1.96e7 + 9.36e6) / (8.9e11 + 9.05e5 + 2.75e6),
       {100 * 8.46e11 / (8.9e11 + 9.05e5 + 2.75e6), 100 * 1.96e7 / (8.9e11 + 9.05e5 + 2.75e6),
        100 * 9.36e6 / (8.9e11 + 9.05e5 + 2.75e6)}},
      {"all kept", {{0, 250, 30, 30}, {250, 500, 10, 10}}, 100, {75, 25}},
      {"half kept in one band", {{0, 250, 50, 25}, {250, 500, 50, 0}}, 25, {25, 0}},
      {"more added than there was", {{0, 250, 1, 3}, {250, 500, 1, 0}}, 100, {100, 0}},
      {"no energy", {{0, 250, 0, 0}}, 0, {}},
      {"no bands", {}, 0, {}},
  };
  for (const Case& test_case : cases) {
    EXPECT_NEAR(kept_percent(test_case.bands), test_case.overall, 1e-9) << test_case.what;
    const std::vector<double> per_band = kept_percent_per_band(test_case.bands);
    // The loop below indexes both lists, so a difference in size has to end the test here.
    ASSERT_EQ(per_band.size(), test_case.per_band.size()) << test_case.what;
    for (std::size_t band = 0; band < per_band.size(); ++band) {
      EXPECT_NEAR(per_band[band], test_case.per_band[band], 1e-9) << test_case.what;
      EXPECT_LE(per_band[band], 100) << test_case.what;
    }
  }
}

TEST(Pictures, TheCalibrationPictureHasAPanelPerPattern) {
  testing_support::ScratchDirectory directory;
  int one_height = 0;
  for (const std::size_t lanes : {std::size_t{1}, std::size_t{3}}) {
    const CalibrationPicture picture = calibration_picture(lanes);
    const std::string path = directory.file("calibration.png");
    ASSERT_TRUE(testing_support::done(draw_calibration(path, picture)));
    const plots_testing::Picture png = plots_testing::read_png(path);
    const PictureSize size = calibration_picture_size(picture);
    EXPECT_EQ(png.width, 1260);
    EXPECT_EQ(png.width, size.width);
    EXPECT_EQ(png.height, size.height);
    // Keeps the height of the single panel for the comparison after the loop; the pass with three
    // lanes leaves it alone.
    one_height = lanes == 1 ? png.height : one_height;
    // The hits' red triangles and the suggested threshold's green line, in every panel.
    EXPECT_GT(plots_testing::pixels_of_colour(png, DetectionRed), 60 * lanes) << lanes;
    EXPECT_GT(plots_testing::pixels_of_colour(png, SuggestedGreen), 300 * lanes) << lanes;
  }
  // More than twice, not three times, because a title or an axis shared by the panels need not be
  // repeated.
  EXPECT_GT(calibration_picture_size(calibration_picture(3)).height, 2 * one_height);
  EXPECT_TRUE(testing_support::done(
      draw_calibration(directory.file("calibration.svg"), CalibrationPicture{})));
  EXPECT_TRUE(testing_support::read_text(directory.file("calibration.svg")).starts_with("<?xml"));
}

// Beyond six patterns, one overview with a row a pattern: a hundred fit a page, and every row
// has its suggested threshold and its hits.
TEST(Pictures, TheCalibrationOfManyPatternsIsARowEach) {
  testing_support::ScratchDirectory directory;
  // Seven is the smallest number drawn as rows, so the step from 7 to 100 is 93 rows of 14 pixels,
  // 1302 in all, with nothing else growing.
  const PictureSize seven = calibration_picture_size(calibration_picture(7));
  const PictureSize hundred = calibration_picture_size(calibration_picture(100));
  EXPECT_EQ(hundred.width, seven.width);
  EXPECT_EQ(hundred.height - seven.height, 93 * 14);
  EXPECT_LT(hundred.height, 1600);
  // The change of layout itself: six patterns as panels are taller than seven as rows.
  EXPECT_GT(calibration_picture_size(calibration_picture(6)).height, seven.height);
  for (const std::size_t lanes : {std::size_t{7}, std::size_t{100}}) {
    const std::string path = directory.file("many.png");
    ASSERT_TRUE(testing_support::done(draw_calibration(path, calibration_picture(lanes))));
    const plots_testing::Picture png = plots_testing::read_png(path);
    EXPECT_EQ(png.height, calibration_picture_size(calibration_picture(lanes)).height);
    // A suggested bar of 3 by 14 and three dots, less what the dots cover, in every row.
    EXPECT_GT(plots_testing::pixels_of_colour(png, SuggestedGreen), 30 * lanes) << lanes;
    EXPECT_GT(plots_testing::pixels_of_colour(png, DetectionRed), 10 * lanes) << lanes;
  }
}

}  // namespace
}  // namespace plots
