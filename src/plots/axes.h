#pragma once

#include <cairo.h>

#include <string>
#include <vector>

#include "plots/lanes.h"

namespace plots {

// A value's place along one direction of a picture: value_low at pixel_low, value_high at
// pixel_high (for a vertical axis pixel_low is the bottom, the larger pixel).
struct Scale {
  double value_low = 0;
  double value_high = 1;
  double pixel_low = 0;
  double pixel_high = 1;

  double operator()(double value) const {
    const double span = value_high - value_low;
    return pixel_low + (span == 0 ? 0 : (value - value_low) / span * (pixel_high - pixel_low));
  }
};

struct Tick {
  double value = 0;
  std::string label;
};

// A time as the operator reads it on a clock: "7:05" (hours:minutes) or, with seconds,
// "7:05:09"; rounded down to the whole second.
std::string clock_text(double seconds, bool with_seconds);

// A length of sound: under a minute in seconds to a tenth ("2.9 s"), else on the clock with
// seconds ("1:02:05").
std::string duration_text(double seconds);

// Ticks along a recording of `duration_s` that leave at least `least_apart_px` between labels
// over `width_px`: steps of whole seconds, minutes and hours (1, 2, 5, 10, 15, 30 of each,
// then 1, 2, 3, 6, 12, 24 hours), labelled in hours and minutes, with seconds only where the
// step is under a minute.
std::vector<Tick> time_ticks(double duration_s, double width_px, double least_apart_px = 80);

// Ticks at 1, 2 or 5 times a power of ten from `low` to `high`, at most about `most` of them.
std::vector<Tick> value_ticks(double low, double high, int most);

// Ticks for a log axis: at the powers of ten from `low` to `high` (both above zero; from 1
// up), each valued at its logarithm and labelled 1, 10, 100, 1k, 10k, 100k, 1M, ...
std::vector<Tick> power_ticks(double low, double high);

// A horizontal axis along the bottom of `area`: its line, a tick and label below each tick,
// and faint grid lines up through `area` where `grid`.
void draw_horizontal_axis(cairo_t* context, const Rect& area, const Scale& scale,
                          const std::vector<Tick>& ticks, bool grid);
// A vertical axis along the left of `area`, labels to its left; `scale` maps values to y
// (log values for a log axis, the ticks then carry the logs too).
void draw_vertical_axis(cairo_t* context, const Rect& area, const Scale& scale,
                        const std::vector<Tick>& ticks, bool grid);

}  // namespace plots
