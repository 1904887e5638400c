#include "plots/timeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "picture_reading.h"
#include "support/result_checks.h"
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
    ASSERT_TRUE(testing_support::done(recorder.draw(path)));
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

// Whether a pixel is the detections' red, whole or blended into the lane's ground (not the
// threshold's orange, whose green stands above its blue).
bool reddish(std::uint32_t pixel) {
  const int red = static_cast<int>(pixel >> 16);
  const int green = static_cast<int>((pixel >> 8) & 0xFF);
  const int blue = static_cast<int>(pixel & 0xFF);
  return red - std::max(green, blue) > 80 && std::abs(green - blue) < 30;
}

// The first and last red column of a row of labels, away from the marks' lines; empty when the
// row holds no label.
std::optional<std::pair<int, int>> label_extent(const plots_testing::Picture& picture,
                                                const Rect& lane, std::size_t row) {
  const int mark_row = static_cast<int>(lane.bottom()) - 5;
  const int middle = static_cast<int>(lane.top) + 10 + 13 * static_cast<int>(row);
  std::optional<std::pair<int, int>> extent;
  for (int x = static_cast<int>(lane.left); x < static_cast<int>(lane.right()); ++x) {
    if (reddish(picture.at(x, mark_row))) {
      continue;
    }
    for (int y = middle - 4; y <= middle + 4; ++y) {
      if (reddish(picture.at(x, y))) {
        extent = extent ? std::pair{extent->first, x} : std::pair{x, x};
        break;
      }
    }
  }
  return extent;
}

// Each detection's time is written beside its mark, right of it where it fits and else left, in
// the first of three rows with room (the first begins after the lane's name); a label with no
// room is left out, its mark kept.
TEST(Timeline, EachLabelTakesTheFirstRowWithRoomBesideItsMark) {
  constexpr std::size_t Blocks = 200;
  enum class Side { Right, Left };
  struct Row {
    std::size_t block;  // the detection whose label it holds
    Side side;
  };
  struct Case {
    std::vector<std::size_t> blocks;
    std::array<std::optional<Row>, 3> rows;
  };
  const Case cases[] = {
      {{100}, {Row{100, Side::Right}, std::nullopt, std::nullopt}},
      {{199}, {Row{199, Side::Left}, std::nullopt, std::nullopt}},
      {{0}, {std::nullopt, Row{0, Side::Right}, std::nullopt}},
      {{100, 101, 102, 103}, {Row{100, Side::Right}, Row{101, Side::Right}, Row{102, Side::Right}}},
  };
  TimelineSettings settings = three_lanes();
  settings.lanes.resize(1);
  const TimelineGeometry geometry = timeline_geometry(1);
  const Rect& lane = geometry.lanes[0];
  const auto mark_column = [&](std::size_t block) {
    return static_cast<int>(
        std::floor(geometry.plot_left + static_cast<double>(block) / Blocks * geometry.plot_width));
  };
  for (const Case& test_case : cases) {
    TimelineRecorder recorder(settings);
    for (std::size_t block = 0; block < Blocks; ++block) {
      recorder.add_block(std::vector<unsigned>{3});
      if (std::find(test_case.blocks.begin(), test_case.blocks.end(), block) !=
          test_case.blocks.end()) {
        recorder.add_detection({0, static_cast<double>(block) * BlockSeconds, 15, ""});
      }
    }
    testing_support::ScratchDirectory directory;
    ASSERT_TRUE(testing_support::done(recorder.draw(directory.file("labels.png"))));
    const plots_testing::Picture picture = read_png(directory.file("labels.png"));
    std::optional<int> first_width;
    for (std::size_t row = 0; row < 3; ++row) {
      const std::optional<std::pair<int, int>> extent = label_extent(picture, lane, row);
      const std::optional<Row>& expected = test_case.rows[row];
      const std::string where = "detections at " + std::to_string(test_case.blocks.front()) +
                                ", row " + std::to_string(row);
      ASSERT_EQ(extent.has_value(), expected.has_value()) << where;
      if (!extent) {
        continue;
      }
      const int mark = mark_column(expected->block);
      if (expected->side == Side::Right) {
        EXPECT_GE(extent->first, mark + 3) << where;
        EXPECT_LE(extent->first, mark + 5) << where;
      } else {
        EXPECT_GE(extent->second, mark - 6) << where;
        EXPECT_LE(extent->second, mark - 3) << where;
      }
      // Labels of one length each: a fourth written over the third would widen its row.
      const int width = extent->second - extent->first;
      first_width = first_width.value_or(width);
      EXPECT_NEAR(width, *first_width, 2) << where;
    }
  }
}

// The length of sound counts the blocks and what came after the last whole one: under a minute
// in seconds, else on the clock.
TEST(Timeline, TheSubtitleGivesTheLengthOfSoundWithItsSecondsUnderAMinute) {
  struct Case {
    std::size_t blocks;
    double after_s;
    const char* expected;
  };
  const Case cases[] = {
      {0, 2.9, "kernel fast  ·  2.9 s of sound, 0 blocks, 0 detections"},
      {1, 0.2, "kernel fast  ·  3.2 s of sound, 1 block, 0 detections"},
      {19, 2.9, "kernel fast  ·  59.9 s of sound, 19 blocks, 0 detections"},
      {19, 2.98, "kernel fast  ·  0:01:00 of sound, 19 blocks, 0 detections"},
      {20, 0, "kernel fast  ·  0:01:00 of sound, 20 blocks, 0 detections"},
      {1200, 1.5, "kernel fast  ·  1:00:02 of sound, 1,200 blocks, 0 detections"},
  };
  for (const Case& test_case : cases) {
    TimelineRecorder recorder(three_lanes());
    for (std::size_t block = 0; block < test_case.blocks; ++block) {
      recorder.add_block(std::vector<unsigned>{3, 4, 5});
    }
    recorder.add_sound_after_blocks(test_case.after_s);
    EXPECT_EQ(recorder.subtitle(), test_case.expected);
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
  ASSERT_TRUE(testing_support::done(recorder.draw(path)));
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
  ASSERT_TRUE(testing_support::done(recorder.draw(directory.file("empty.png"))));
  const plots_testing::Picture picture = read_png(directory.file("empty.png"));
  EXPECT_EQ(picture.height, timeline_geometry(3).height);
  EXPECT_EQ(plots_testing::pixels_of_colour(picture, DetectionRed), 0u);
}

}  // namespace
}  // namespace plots
