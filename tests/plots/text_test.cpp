#include "plots/text.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include "picture_reading.h"
#include "plots/timeline.h"
#include "support/result_checks.h"
#include "support/scratch_directory.h"

namespace plots {
namespace {

TEST(Text, BytesThatAreNotUtf8AreShownAsReplacements) {
  struct Case {
    std::string text;
    std::string shown;
  };
  const std::string replacement = "\xEF\xBF\xBD";
  const Case cases[] = {
      {"night.flac", "night.flac"},
      {"caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x94", "caf\xC3\xA9 \xE2\x80\x94 \xF0\x9F\x94\x94"},
      {"caf\xE9.wav", "caf" + replacement + ".wav"},                                // Latin-1
      {"\xC3", replacement},                                                        // cut short
      {"\xC0\xAF", replacement + replacement},                                      // overlong
      {"\xED\xA0\x80", replacement + replacement + replacement},                    // a surrogate
      {"\xF4\x90\x80\x80", replacement + replacement + replacement + replacement},  // too high
      {"\xFF\x80", replacement + replacement},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(displayable(test_case.text), test_case.shown) << test_case.text;
  }
}

// A title too long for the picture is cut between whole characters, keeping a file name's end
// (or a line's start), and fits.
TEST(Text, TextTooLongIsCutToFitKeepingTheEndAsked) {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 10, 10);
  cairo_t* context = cairo_create(surface);
  const TextStyle style{12, false};
  std::string path = "/archive";
  for (int part = 0; part < 400; ++part) {
    path += "/d\xC3\xA9";  // two bytes a character
  }
  path += "/night.flac";
  for (double width = 100; width < 400; width += 1) {
    const std::string end = fitted_text(context, path, style, width, Align::End);
    EXPECT_TRUE(end.starts_with("...")) << end;
    EXPECT_TRUE(end.ends_with("/night.flac")) << end;
    EXPECT_LE(text_width(context, end, style), width);
    EXPECT_GT(text_width(context, end, style), width - 20);  // as much as fits, not less
    EXPECT_EQ(displayable(end), end);                        // never cut inside a character
    const std::string start = fitted_text(context, path, style, width, Align::Start);
    EXPECT_TRUE(start.starts_with("/archive/d\xC3\xA9")) << start;
    EXPECT_TRUE(start.ends_with("...")) << start;
    EXPECT_LE(text_width(context, start, style), width);
    EXPECT_EQ(displayable(start), start);
  }
  EXPECT_EQ(fitted_text(context, "short", style, 300), "short");
  EXPECT_EQ(fitted_text(context, "too long", style, 1), "...");
  cairo_destroy(context);
  cairo_surface_destroy(surface);
}

// Regression: cairo refuses text that is not UTF-8, which failed the whole picture of a
// recording named in an older encoding.
TEST(Text, ARecordingNamedInAnotherEncodingStillGetsItsPicture) {
  TimelineSettings settings;
  settings.title = "/archive/caf\xE9-night.wav";
  settings.lanes = {{"pattern 1 (\xFF.wav)", 27}};
  TimelineRecorder recorder(settings);
  const unsigned coincidence = 5;
  recorder.add_block(std::span<const unsigned>(&coincidence, 1));
  testing_support::ScratchDirectory directory;
  EXPECT_TRUE(testing_support::done(recorder.draw(directory.file("night.png"))));
  EXPECT_TRUE(testing_support::done(recorder.draw(directory.file("night.svg"))));
  EXPECT_EQ(plots_testing::read_png(directory.file("night.png")).width, 1600);
}

}  // namespace
}  // namespace plots
