/*
 * Loads a PNG through cairo into a flat array of colours and answers two questions about it: where
 * in a row a colour stands, and how many pixels have it. Both go through the same
 * channel-by-channel comparison. A file that fails to load leaves size 0 and no pixels, so both
 * then find nothing.
 */
#include "picture_reading.h"

#include <cairo.h>

#include <algorithm>
#include <cstdlib>

namespace plots_testing {

Picture read_png(const std::string& path) {
  cairo_surface_t* surface = cairo_image_surface_create_from_png(path.c_str());
  Picture picture;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_surface_flush(surface);
    picture.width = cairo_image_surface_get_width(surface);
    picture.height = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    for (int y = 0; y < picture.height; ++y) {
      // The stride is in bytes and can exceed four a pixel, so the row is found before the cast.
      const auto* row = reinterpret_cast<const std::uint32_t*>(data + y * stride);
      for (int x = 0; x < picture.width; ++x) {
        // The top byte is alpha or unused; dropping it turns 0xFF2961B3 into 0x2961B3.
        picture.pixels.push_back(row[x] & 0xFFFFFF);
      }
    }
  }
  cairo_surface_destroy(surface);
  return picture;
}

namespace {
// Each channel must match alone: at tolerance 8, 0x3061B3 passes for 0x2961B3 (7 apart), 0x3261B3
// does not (9 apart).
bool near(std::uint32_t pixel, std::uint32_t colour, int tolerance) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int a = static_cast<int>((pixel >> shift) & 0xFF);
    const int b = static_cast<int>((colour >> shift) & 0xFF);
    if (std::abs(a - b) > tolerance) {
      return false;
    }
  }
  return true;
}
}  // namespace

std::vector<int> columns_of_colour(const Picture& picture, int y, std::uint32_t colour,
                                   int tolerance) {
  std::vector<int> columns;
  for (int x = 0; x < picture.width; ++x) {
    if (near(picture.at(x, y), colour, tolerance)) {
      columns.push_back(x);
    }
  }
  return columns;
}

std::size_t pixels_of_colour(const Picture& picture, std::uint32_t colour, int tolerance) {
  return static_cast<std::size_t>(
      std::count_if(picture.pixels.begin(), picture.pixels.end(),
                    [&](std::uint32_t pixel) { return near(pixel, colour, tolerance); }));
}

}  // namespace plots_testing
