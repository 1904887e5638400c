#pragma once

#include <cairo.h>

#include <cstddef>
#include <functional>
#include <vector>

#include "plots/axes.h"
#include "plots/lanes.h"
#include "plots/palette.h"
#include "plots/peak_envelope.h"

namespace plots {

// The range of `count` values (read through `value`) in each of `width` columns sharing them
// out evenly, as PeakEnvelope::columns shares blocks: for data held whole in memory.
std::vector<ColumnRange> column_ranges(std::size_t count,
                                       const std::function<double(std::size_t)>& value,
                                       std::size_t width);

// Draws one pixel column of `area` per entry of `columns`, from its low to its high through
// `y`, at least a pixel tall and joined to the column before, so that a single high column
// stands as a spike rather than a dot. Empty columns are left out.
void draw_envelope(cairo_t* context, const Rect& area, const std::vector<ColumnRange>& columns,
                   const Scale& y, Colour colour);

}  // namespace plots
