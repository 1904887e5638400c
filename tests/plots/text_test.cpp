#include "plots/text.h"

#include <gtest/gtest.h>

#include "picture_reading.h"
#include "plots/timeline.h"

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

// Regression: cairo refuses text that is not UTF-8, which failed the whole picture of a
// recording named in an older encoding.
TEST(Text, ARecordingNamedInAnotherEncodingStillGetsItsPicture) {
  TimelineSettings settings;
  settings.title = "/archive/caf\xE9-night.wav";
  settings.lanes = {{"pattern 1 (\xFF.wav)", 27}};
  TimelineRecorder recorder(settings);
  const unsigned coincidence = 5;
  recorder.add_block(std::span<const unsigned>(&coincidence, 1));
  plots_testing::ScratchDirectory directory;
  EXPECT_EQ(recorder.draw(directory.file("night.png")), "");
  EXPECT_EQ(recorder.draw(directory.file("night.svg")), "");
  EXPECT_EQ(plots_testing::read_png(directory.file("night.png")).width, 1600);
}

}  // namespace
}  // namespace plots
