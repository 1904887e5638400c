#include "host/window/area_average.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>

namespace host {
namespace {

Picture grey_picture(int width, int height, const std::vector<int>& levels) {
  Picture picture{width, height, {}};
  for (const int level : levels) {
    const auto byte = static_cast<std::uint8_t>(level);
    picture.pixels.push_back({byte, byte, byte});
  }
  return picture;
}

std::vector<int> reds(const Picture& picture) {
  std::vector<int> levels;
  for (const pc::Rgb pixel : picture.pixels) {
    levels.push_back(pixel.red);
  }
  return levels;
}

// Each pixel is the mean of the dots under it, a dot cut by a pixel's edge counting for the part
// the pixel covers.
TEST(AreaAverage, EachPixelIsTheMeanOfTheDotsItCovers) {
  const struct {
    int width, height;
    std::vector<int> dots;
    int shown_width, shown_height;
    std::vector<int> pixels;
  } cases[] = {
      {3, 1, {0, 90, 180}, 3, 1, {0, 90, 180}},    // the same size: each dot as it was
      {3, 1, {0, 90, 180}, 2, 1, {30, 150}},       // 1.5 dots a pixel
      {3, 1, {0, 90, 180}, 1, 1, {90}},            // all in one
      {4, 1, {0, 255, 0, 255}, 2, 1, {128, 128}},  // a half rounds up
      {1, 3, {0, 90, 180}, 1, 2, {30, 150}},       // down as across
      {2, 2, {0, 100, 200, 60}, 1, 1, {90}},       // both ways at once
      {4, 2, {0, 0, 255, 255, 0, 0, 255, 255}, 2, 1, {0, 255}},  // a hard edge on a pixel's edge
      {2, 1, {0, 200}, 3, 1, {0, 100, 200}},  // wider: the middle pixel straddles
  };
  for (const auto& c : cases) {
    const Picture shrunk =
        area_average(grey_picture(c.width, c.height, c.dots), c.shown_width, c.shown_height);
    EXPECT_EQ(shrunk.width, c.shown_width);
    EXPECT_EQ(shrunk.height, c.shown_height);
    EXPECT_EQ(reds(shrunk), c.pixels)
        << c.width << " x " << c.height << " to " << c.shown_width << " x " << c.shown_height;
  }
}

// Every dot reaches the window in proportion to the part of the picture it is: lit alone in a
// line of dots shrunk as small windows shrink the picture, it shows with its whole share of light,
// never not at all as where the nearest dot would be picked.
TEST(AreaAverage, EveryDotShowsWithItsShareOfLight) {
  const struct {
    int dots, pixels;
  } lines[] = {{640, 639}, {640, 532}, {640, 400}, {480, 479}, {480, 300}, {400, 399}, {400, 120}};
  for (const bool across : {true, false}) {
    for (const auto& line : lines) {
      for (int lit = 0; lit < line.dots; ++lit) {
        std::vector<int> levels(static_cast<std::size_t>(line.dots));
        levels[static_cast<std::size_t>(lit)] = 255;
        const Picture picture =
            across ? grey_picture(line.dots, 1, levels) : grey_picture(1, line.dots, levels);
        const Picture shrunk =
            across ? area_average(picture, line.pixels, 1) : area_average(picture, 1, line.pixels);
        const std::vector<int> shown = reds(shrunk);
        const int light = std::accumulate(shown.begin(), shown.end(), 0);
        ASSERT_NEAR(light, 255.0 * line.pixels / line.dots, 1.0)
            << (across ? "across" : "down") << ", dot " << lit << " of " << line.dots << " in "
            << line.pixels;
      }
    }
  }
}

// Lines one dot thin, every other row or column lit as in the glyphs of the text, shrunk to small
// windows: each pixel takes part of a lit line and part of a dark one, so none is left dark or
// shown at full strength, and the colour keeps its proportions.
TEST(AreaAverage, ThinLinesBecomeAnEvenShadeInTheirColour) {
  const struct {
    int width, height;
    int shown_width, shown_height;
  } sizes[] = {{640, 480, 400, 300}, {640, 400, 400, 300}, {640, 400, 160, 120}};
  for (const bool rows : {true, false}) {
    for (const auto& size : sizes) {
      Picture lines{size.width, size.height, {}};
      for (int y = 0; y < size.height; ++y) {
        for (int x = 0; x < size.width; ++x) {
          const bool lit = (rows ? y : x) % 2 == 0;
          lines.pixels.push_back(lit ? pc::Rgb{255, 85, 0} : pc::Rgb{0, 0, 0});
        }
      }
      const Picture shrunk = area_average(lines, size.shown_width, size.shown_height);
      SCOPED_TRACE(std::string(rows ? "rows" : "columns") + " to " +
                   std::to_string(size.shown_width) + " x " + std::to_string(size.shown_height));
      for (const pc::Rgb pixel : shrunk.pixels) {
        ASSERT_GT(pixel.red, 60);
        ASSERT_LT(pixel.red, 195);
        ASSERT_NEAR(pixel.green, pixel.red / 3.0, 1.0);
        ASSERT_EQ(pixel.blue, 0);
      }
    }
  }
}

}  // namespace
}  // namespace host
