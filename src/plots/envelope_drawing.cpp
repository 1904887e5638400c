/*
 * Reduces a long series to one low-to-high range per pixel column, then paints such ranges as one
 * filled shape, so that a peak of a single value survives the reduction.
 */
#include "plots/envelope_drawing.h"

#include <algorithm>
#include <cmath>

namespace plots {

std::vector<ColumnRange> column_ranges(std::size_t count,
                                       const std::function<double(std::size_t)>& value,
                                       std::size_t width) {
  std::vector<ColumnRange> columns(width);
  if (count == 0) {
    return columns;
  }
  const auto total = static_cast<unsigned long long>(count);
  for (std::size_t column = 0; column < width; ++column) {
    // The start rounds down and the end rounds up, so neighbours may share a value and no column
    // is left empty. Ten values in four columns give 0-2, 2-4, 5-7 and 7-9; with fewer values than
    // columns, values repeat.
    const unsigned long long first = column * total / width;
    const unsigned long long end = std::max(first + 1, ((column + 1) * total + width - 1) / width);
    for (unsigned long long index = first; index < end && index < total; ++index) {
      columns[column].take(value(static_cast<std::size_t>(index)));
    }
  }
  return columns;
}

void draw_envelope(cairo_t* context, const Rect& area, const std::vector<ColumnRange>& columns,
                   const Scale& y, Colour colour) {
  const ColumnRange* before = nullptr;
  for (std::size_t column = 0; column < columns.size(); ++column) {
    const ColumnRange& range = columns[column];
    if (range.empty()) {
      // A gap in the data also breaks the join, so nothing is drawn across it.
      before = nullptr;
      continue;
    }
    double top = std::round(y(range.high));
    double bottom = std::round(y(range.low));
    if (top > bottom) {
      std::swap(top, bottom);
    }
    if (before != nullptr) {
      // Joined to the column before: reach to its nearest edge.
      const double before_top = std::round(std::min(y(before->high), y(before->low)));
      const double before_bottom = std::round(std::max(y(before->high), y(before->low)));
      // If the last column spans 100 to 120 and this one 140 to 150, this one is stretched to 120
      // to 150.
      top = std::min(top, before_bottom);
      bottom = std::max(bottom, before_top);
    }
    cairo_rectangle(context, area.left + static_cast<double>(column), top, 1, bottom - top + 1);
    before = &range;
  }
  use_colour(context, colour);
  cairo_fill(context);
}

}  // namespace plots
