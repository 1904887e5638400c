#include "plots/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "picture_reading.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace plots {
namespace {

using plots_testing::columns_of_colour;
using plots_testing::read_png;

constexpr std::uint32_t DetectionRed = 0xD90000;  // palette::Detection
constexpr double BlockSeconds = 3.0;

TimelineSettings three_lanes() {
  TimelineSettings settings;
  settings.title = "night.flac";
  settings.subtitle = "kernel fast";
  settings.lanes = {
      {"pattern 1 (door.wav)", 27}, {"pattern 2 (bell.wav)", 20}, {"pattern 3 (phone.wav)", 35}};
  settings.block_seconds = BlockSeconds;
  return settings;
}

struct Placed {
  std::size_t lane;
  std::size_t block;
};

// A recording of `blocks` quiet blocks with the detections placed, drawn to PNG and read back:
// the picture has the layout's size and each detection's line crosses the lane at the x of its
// time, and nowhere else. Short (a block spans pixels) and long (the buckets have merged many
// times over, so the recorder kept only the strongest per bucket).
TEST(Timeline, EachDetectionsMarkSitsAtTheXOfItsTime) {
  struct Case {
    std::size_t blocks;
    std::vector<Placed> placed;
  };
  const Case cases[] = {
      {200, {{0, 0}, {0, 57}, {1, 120}, {2, 199}, {2, 100}}},
      {50'000, {{0, 3}, {0, 25'000}, {1, 49'999}, {2, 12'345}, {2, 12'346}, {2, 40'000}}},
  };
  for (const Case& test_case : cases) {
    TimelineRecorder recorder(three_lanes());
    for (std::size_t block = 0; block < test_case.blocks; ++block) {
      std::vector<unsigned> coincidences = {3, 4, 5};
      for (const Placed& placed : test_case.placed) {
        if (placed.block == block) {
          coincidences[placed.lane] = 60;
        }
      }
      recorder.add_block(coincidences);
      for (const Placed& placed : test_case.placed) {
        if (placed.block == block) {
          recorder.add_detection({placed.lane, static_cast<double>(block) * BlockSeconds, 60, ""});
        }
      }
    }
    testing_support::ScratchDirectory directory;
    const std::string path = directory.file("timeline.png");
    ASSERT_EQ(recorder.draw(path), "");
    const plots_testing::Picture picture = read_png(path);
    const TimelineGeometry geometry = timeline_geometry(3);
    ASSERT_EQ(picture.width, geometry.width);
    ASSERT_EQ(picture.height, geometry.height);
    EXPECT_EQ(picture.width, 1600);
    const double duration = static_cast<double>(test_case.blocks) * BlockSeconds;
    for (std::size_t lane = 0; lane < 3; ++lane) {
      std::vector<int> expected;
      for (const Placed& placed : test_case.placed) {
        if (placed.lane == lane) {
          const double time = static_cast<double>(placed.block) * BlockSeconds;
          // The pixel column that holds the time.
          const int x = static_cast<int>(
              std::floor(geometry.plot_left + time / duration * geometry.plot_width));
          if (expected.empty() || expected.back() != x) {
            expected.push_back(x);
          }
        }
      }
      std::sort(expected.begin(), expected.end());
      expected.erase(std::unique(expected.begin(), expected.end()), expected.end());
      // A row near the lane's bottom: under the labels, above the axis.
      const int row = static_cast<int>(geometry.lanes[lane].bottom()) - 5;
      EXPECT_EQ(columns_of_colour(picture, row, DetectionRed), expected)
          << test_case.blocks << " blocks, lane " << lane;
    }
  }
}

TEST(Timeline, AnSvgComesOutAsSvgOfTheSameSize) {
  TimelineRecorder recorder(three_lanes());
  for (unsigned block = 0; block < 30; ++block) {
    const unsigned coincidences[] = {block, 2, 3};
    recorder.add_block(coincidences);
  }
  recorder.add_detection({0, 87, 29, "+0.05 %"});
  testing_support::ScratchDirectory directory;
  const std::string path = directory.file("timeline.SVG");
  ASSERT_EQ(recorder.draw(path), "");
  const std::string text = testing_support::read_text(path);
  EXPECT_TRUE(text.starts_with("<?xml")) << text.substr(0, 80);
  const TimelineGeometry geometry = timeline_geometry(3);
  EXPECT_NE(text.find("<svg xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(text.find("width=\"" + std::to_string(geometry.width) + "pt\" height=\"" +
                      std::to_string(geometry.height) + "pt\""),
            std::string::npos)
      << text.substr(0, 300);
  EXPECT_TRUE(text.ends_with("</svg>\n")) << text.substr(text.size() - 40);
  EXPECT_EQ(read_png(path).width, 0);  // not a PNG
}

// A recording shorter than one block still gets its picture, with its lanes and no data.
TEST(Timeline, ARecordingWithNoBlockStillDrawsItsLanes) {
  TimelineRecorder recorder(three_lanes());
  recorder.add_detection({0, 0, 50, ""});  // no block to hold it: left out
  testing_support::ScratchDirectory directory;
  ASSERT_EQ(recorder.draw(directory.file("empty.png")), "");
  const plots_testing::Picture picture = read_png(directory.file("empty.png"));
  EXPECT_EQ(picture.height, timeline_geometry(3).height);
  EXPECT_EQ(plots_testing::pixels_of_colour(picture, DetectionRed), 0u);
}

}  // namespace
}  // namespace plots
