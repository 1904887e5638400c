#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plots_testing {

// A PNG read back with cairo: its size and its pixels as 0xRRGGBB, row by row.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;

  std::uint32_t at(int x, int y) const {
    return pixels[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                  static_cast<std::size_t>(x)];
  }
};

// Empty (no pixels, size 0) when the file is not a PNG.
Picture read_png(const std::string& path);

// The columns of row `y` whose pixel is `colour` to within `tolerance` in each channel.
std::vector<int> columns_of_colour(const Picture& picture, int y, std::uint32_t colour,
                                   int tolerance = 8);
std::size_t pixels_of_colour(const Picture& picture, std::uint32_t colour, int tolerance = 8);

}  // namespace plots_testing
