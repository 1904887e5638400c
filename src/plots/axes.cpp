/*
 * Picks round tick positions for time, linear and power-of-ten axes, formats their labels, and
 * draws the axes with cairo. The tick functions return positions with finished labels, and the
 * drawing functions pass each position through the caller's scale to get pixels, so ticks and
 * scale must use the same units. Small tolerances keep floating-point error from dropping a tick
 * at the end of a range or altering a label.
 */
#include "plots/axes.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "plots/palette.h"
#include "plots/text.h"

namespace plots {

namespace {

constexpr TextStyle TickStyle{11, false};
constexpr double TickLength = 4;

std::string number_text(double value, double step) {
  char text[32];
  // Gives just enough decimals to tell neighbouring ticks apart: a step of 0.5 needs 1, and 0.05
  // needs 2. The 1e-9 keeps a step such as 0.001 from gaining a digit when its logarithm comes out
  // slightly too large.
  const int decimals = step >= 1 ? 0 : static_cast<int>(std::ceil(-std::log10(step) - 1e-9));
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  return text;
}

}  // namespace

// Rounds down to whole seconds and treats negative times as zero. Hours do not wrap at a day:
// 90,000 seconds is "25:00".
std::string clock_text(double seconds, bool with_seconds) {
  const long long whole = static_cast<long long>(std::floor(std::max(seconds, 0.0) + 1e-9));
  char text[40];
  if (with_seconds) {
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60,
                  whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%lld:%02lld", whole / 3600, whole / 60 % 60);
  }
  return text;
}

std::string duration_text(double seconds) {
  // Rounding comes before the choice of format, so 59.96 becomes 600 tenths and prints as
  // "0:01:00", not "60.0 s".
  const double tenths = std::round(std::max(seconds, 0.0) * 10);
  if (tenths < 600) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f s", tenths / 10);
    return text;
  }
  return clock_text(std::round(seconds), true);
}

// Takes the first step whose ticks lie far enough apart. For 3600 s over 600 px and at least 60
// px, 300 s gives 50 px and fails, while 600 s gives 100 px and is used. If none fits, the longest
// step stands.
std::vector<Tick> time_ticks(double duration_s, double width_px, double least_apart_px) {
  constexpr std::array<double, 24> Steps = {
      1,    2,    5,     10,    15,    30,    60,     120,    300,    600,     900,     1800,
      3600, 7200, 10800, 21600, 43200, 86400, 172800, 432000, 864000, 1728000, 4320000, 8640000};
  // Written as negations so that NaN also ends here.
  if (!(duration_s > 0) || !(width_px > 0)) {
    return {{0, clock_text(0, false)}};
  }
  double step = Steps.back();
  for (const double candidate : Steps) {
    if (candidate / duration_s * width_px >= least_apart_px) {
      step = candidate;
      break;
    }
  }
  std::vector<Tick> ticks;
  for (double at = 0; at <= duration_s + 1e-6; at += step) {
    ticks.push_back({at, clock_text(at, step < 60)});
  }
  return ticks;
}

// Steps are 1, 2 or 5 times a power of ten, and `most` limits the intervals, so there can be one
// tick more. For 0 to 7 with `most` 5, the rough step 1.4 becomes 2 and the ticks are 0, 2, 4 and
// 6.
std::vector<Tick> value_ticks(double low, double high, int most) {
  if (!(high > low) || most < 1) {
    return {{low, number_text(low, 1)}};
  }
  const double rough = (high - low) / most;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  double step = power * 10;
  for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
    if (power * factor >= rough) {
      step = power * factor;
      break;
    }
  }
  std::vector<Tick> ticks;
  for (double at = std::ceil(low / step - 1e-9) * step; at <= high + step * 1e-9; at += step) {
    // Repeated adding can leave a tiny remainder where zero belongs, which could print as "-0.0".
    const double value = std::abs(at) < step * 1e-9 ? 0 : at;
    ticks.push_back({value, number_text(value, step)});
  }
  return ticks;
}

// `low` and `high` are plain values and `low` must be above zero, but the tick values are
// exponents, so the scale must work in log10. A range of 50 to 20,000 gives 2, 3 and 4, labelled
// "100", "1k" and "10k".
std::vector<Tick> power_ticks(double low, double high) {
  static const char* const Suffixes[] = {"", "k", "M", "G", "T", "P"};
  std::vector<Tick> ticks;
  for (int exponent = static_cast<int>(std::ceil(std::log10(low) - 1e-9));
       std::pow(10.0, exponent) <= high * (1 + 1e-9); ++exponent) {
    if (exponent < 0) {
      continue;
    }
    // Past the last suffix the number itself grows: 10^18 is "1000P".
    const int group = std::min(exponent / 3, 5);
    char text[16];
    std::snprintf(text, sizeof text, "%.0f%s", std::pow(10.0, exponent - 3 * group),
                  Suffixes[group]);
    ticks.push_back({static_cast<double>(exponent), text});
  }
  return ticks;
}

void draw_horizontal_axis(cairo_t* context, const Rect& area, const Scale& scale,
                          const std::vector<Tick>& ticks, bool grid) {
  cairo_set_line_width(context, 1);
  // The half pixel centres a line of width 1 on a pixel row, so it is not smeared over two.
  const double bottom = std::round(area.bottom()) + 0.5;
  for (const Tick& tick : ticks) {
    const double x = std::round(scale(tick.value)) + 0.5;
    if (grid) {
      use_colour(context, palette::Grid);
      cairo_move_to(context, x, area.top);
      cairo_line_to(context, x, bottom);
      cairo_stroke(context);
    }
    use_colour(context, palette::Ink);
    cairo_move_to(context, x, bottom);
    cairo_line_to(context, x, bottom + TickLength);
    cairo_stroke(context);
    draw_text(context, x, bottom + TickLength + 8, tick.label, TickStyle, Align::Centre);
  }
  // Drawn after the loop so that the axis covers the ends of the grid lines.
  use_colour(context, palette::Ink);
  cairo_move_to(context, area.left, bottom);
  cairo_line_to(context, area.right(), bottom);
  cairo_stroke(context);
}

void draw_vertical_axis(cairo_t* context, const Rect& area, const Scale& scale,
                        const std::vector<Tick>& ticks, bool grid) {
  cairo_set_line_width(context, 1);
  // Subtracting the half puts the axis in the pixel column just outside the plot area.
  const double left = std::round(area.left) - 0.5;
  for (const Tick& tick : ticks) {
    const double y = std::round(scale(tick.value)) + 0.5;
    if (grid) {
      use_colour(context, palette::Grid);
      cairo_move_to(context, left, y);
      cairo_line_to(context, area.right(), y);
      cairo_stroke(context);
    }
    use_colour(context, palette::Ink);
    cairo_move_to(context, left - TickLength, y);
    cairo_line_to(context, left, y);
    cairo_stroke(context);
    draw_text(context, left - TickLength - 3, y, tick.label, TickStyle, Align::End);
  }
  use_colour(context, palette::Ink);
  cairo_move_to(context, left, area.top);
  cairo_line_to(context, left, area.bottom());
  cairo_stroke(context);
}

}  // namespace plots
