#include "host/window/area_average.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstdint>

namespace host {

namespace {

// How much of a dot falls in a pixel: one length along a line, in units in which a dot is as long
// as the line has pixels and a pixel as long as it has dots, so that every share is whole.
struct Share {
  int dot = 0;
  std::uint32_t length = 0;
};

// For each of `pixels` pixels along a line of `dots` dots, the dots it covers and how much of each;
// a pixel's lengths add up to `dots`.
std::vector<std::vector<Share>> shares_along(int dots, int pixels) {
  std::vector<std::vector<Share>> shares(static_cast<std::size_t>(pixels));
  for (int pixel = 0; pixel < pixels; ++pixel) {
    const long begin = static_cast<long>(pixel) * dots;
    const long end = begin + dots;
    for (long dot = begin / pixels; dot * pixels < end; ++dot) {
      const long covered = std::min(end, (dot + 1) * pixels) - std::max(begin, dot * pixels);
      shares[static_cast<std::size_t>(pixel)].push_back(
          {static_cast<int>(dot), static_cast<std::uint32_t>(covered)});
    }
  }
  return shares;
}

using Sums = std::array<std::uint32_t, 3>;  // red, green, blue, each weighted

}  // namespace

Picture area_average(const Picture& picture, int width, int height) {
  assert(width > 0 && height > 0 && picture.width > 0 && picture.height > 0);
  assert(static_cast<long>(picture.width) * picture.height <= long{UINT32_MAX} / 255);
  const std::vector<std::vector<Share>> across = shares_along(picture.width, width);
  const std::vector<std::vector<Share>> down = shares_along(picture.height, height);
  const auto out_width = static_cast<std::size_t>(width);

  // Across first, for every row of dots. A pixel's weights multiply to the picture's dots, so
  // its sums stay within 255 times them.
  std::vector<Sums> rows(out_width * static_cast<std::size_t>(picture.height));
  for (int y = 0; y < picture.height; ++y) {
    const pc::Rgb* dots = &picture.pixels[static_cast<std::size_t>(y * picture.width)];
    Sums* row = &rows[static_cast<std::size_t>(y) * out_width];
    for (std::size_t x = 0; x < out_width; ++x) {
      for (const Share& share : across[x]) {
        const pc::Rgb dot = dots[share.dot];
        row[x][0] += std::uint32_t{dot.red} * share.length;
        row[x][1] += std::uint32_t{dot.green} * share.length;
        row[x][2] += std::uint32_t{dot.blue} * share.length;
      }
    }
  }

  Picture shrunk;
  shrunk.width = width;
  shrunk.height = height;
  shrunk.pixels.resize(out_width * static_cast<std::size_t>(height));
  const auto whole = static_cast<std::uint32_t>(picture.width * picture.height);
  const auto average = [&](std::uint32_t sum) {
    return static_cast<std::uint8_t>((sum + whole / 2) / whole);
  };
  for (int y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < out_width; ++x) {
      Sums sums{};
      for (const Share& share : down[static_cast<std::size_t>(y)]) {
        const Sums& row = rows[static_cast<std::size_t>(share.dot) * out_width + x];
        for (std::size_t channel = 0; channel < sums.size(); ++channel) {
          sums[channel] += row[channel] * share.length;
        }
      }
      shrunk.pixels[static_cast<std::size_t>(y) * out_width + x] = {
          average(sums[0]), average(sums[1]), average(sums[2])};
    }
  }
  return shrunk;
}

}  // namespace host
