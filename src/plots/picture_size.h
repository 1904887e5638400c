#pragma once

namespace plots {

// A picture's size: pixels in PNG, points in SVG.
struct PictureSize {
  int width = 0;
  int height = 0;
};

}  // namespace plots
