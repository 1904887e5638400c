#pragma once

namespace plots {

// A part of a picture, in pixels from its top left.
struct Rect {
  double left = 0;
  double top = 0;
  double width = 0;
  double height = 0;

  double right() const { return left + width; }
  double bottom() const { return top + height; }
};

}  // namespace plots
