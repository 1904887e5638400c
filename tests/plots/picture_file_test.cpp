/*
 * Checks how a picture's path decides its format, and what is left on disk when the picture cannot
 * be written. The tests that draw share one small recorded timeline and work in a scratch
 * directory, so its list of names shows whether a stray file remains. Errors are compared as whole
 * strings, path and system reason included, so a change of wording breaks these tests.
 */
#include "plots/picture_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <vector>

#include "picture_reading.h"
#include "plots/timeline.h"
#include "support/result_checks.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace plots {
namespace {

TEST(PictureFile, TheFormComesFromTheExtensionInAnyCase) {
  EXPECT_EQ(*picture_format_for("night.png"), PictureFormat::Png);
  EXPECT_EQ(*picture_format_for("dir.svg/night.PNG"), PictureFormat::Png);
  EXPECT_EQ(*picture_format_for("night.Svg"), PictureFormat::Svg);
  // Only the last extension of the final path component counts: "night.png.txt" ends in .txt, the
  // dot in ".png/x" belongs to a directory, and "png" has no dot.
  for (const char* refused : {"night.jpg", "night", "png", "night.png.txt", ".png/x", ""}) {
    const auto format = picture_format_for(refused);
    ASSERT_FALSE(format) << refused;
    EXPECT_EQ(format.error(), std::string("a picture is a .png or .svg file: ") + refused);
  }
}

// One lane and ten blocks of one value each, 0 to 9, are enough for a picture that can be drawn.
TimelineRecorder small_timeline() {
  TimelineSettings settings;
  settings.title = "small";
  settings.lanes = {{"pattern 1", 27}};
  TimelineRecorder recorder(settings);
  for (unsigned block = 0; block < 10; ++block) {
    const unsigned value = block;
    // The span points at the loop's local, which is gone after this iteration.
    recorder.add_block(std::span<const unsigned>(&value, 1));
  }
  return recorder;
}

// A place the picture cannot go is one line naming it and why, and nothing is left behind.
TEST(PictureFile, AnUnwritablePlaceIsOneLineAndLeavesNothing) {
  testing_support::ScratchDirectory directory;
  // A regular file used as a directory gives "Not a directory", and a directory under the
  // picture's own name gives "Is a directory".
  std::ofstream(directory.file("plain-file")) << "x";
  std::filesystem::create_directory(directory.file("taken.png"));
  struct Case {
    std::string path;
    std::string error;
  };
  const Case cases[] = {
      {directory.file("missing/night.png"), "cannot write the picture " +
                                                directory.file("missing/night.png") +
                                                ": No such file or directory"},
      {directory.file("plain-file/night.svg"),
       "cannot write the picture " + directory.file("plain-file/night.svg") + ": Not a directory"},
      {directory.file("taken.png"),
       "cannot write the picture " + directory.file("taken.png") + ": Is a directory"},
      {directory.file("night.gif"),
       "a picture is a .png or .svg file: " + directory.file("night.gif")},
  };
  const TimelineRecorder recorder = small_timeline();
  for (const Case& test_case : cases) {
    EXPECT_TRUE(testing_support::failed_with(recorder.draw(test_case.path), test_case.error));
    // Found before a scan, the same way.
    EXPECT_TRUE(
        testing_support::failed_with(check_picture_writable(test_case.path), test_case.error));
  }
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"plain-file", "taken.png"}));
  // The check must pass for a good path without leaving a file there, hence the same list of names
  // again.
  EXPECT_TRUE(testing_support::done(check_picture_writable(directory.file("fine.svg"))));
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"plain-file", "taken.png"}));
}

// A write that fails part way (here the file-size limit, as a full disk) leaves the picture
// that was there whole, and no file beside it.
TEST(PictureFile, AFailedWriteKeepsTheOldPicture) {
  testing_support::ScratchDirectory directory;
  const std::string path = directory.file("night.png");
  const TimelineRecorder recorder = small_timeline();
  ASSERT_TRUE(testing_support::done(recorder.draw(path)));
  const std::string before = testing_support::read_text(path);
  // The picture must be well above the 2000-byte limit set below, or the second draw would
  // succeed.
  ASSERT_GT(before.size(), 4000u);

  // By default SIGXFSZ ends the process; ignored, it lets the write fail with EFBIG, "File too
  // large".
  const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit old_limit{};
  ::getrlimit(RLIMIT_FSIZE, &old_limit);
  rlimit small = old_limit;
  // Only the soft limit drops; the hard limit stays, so the old value can be put back without
  // privileges.
  small.rlim_cur = 2000;
  ::setrlimit(RLIMIT_FSIZE, &small);
  // Both results are kept and checked after the restore, because the limit holds for the whole
  // process, including a test report written to a file.
  const auto drawn = recorder.draw(path);
  const auto svg_drawn = recorder.draw(directory.file("night.svg"));
  ::setrlimit(RLIMIT_FSIZE, &old_limit);
  std::signal(SIGXFSZ, old_handler);

  EXPECT_TRUE(
      testing_support::failed_with(drawn, "cannot write the picture " + path + ": File too large"));
  EXPECT_TRUE(testing_support::failed_with(
      svg_drawn, "cannot write the picture " + directory.file("night.svg") + ": File too large"));
  EXPECT_EQ(testing_support::read_text(path), before);
  EXPECT_EQ(directory.names(), (std::vector<std::string>{"night.png"}));
}

}  // namespace
}  // namespace plots
