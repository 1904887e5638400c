/*
 * Packs the calibration of many patterns into one page, a 14-pixel row each, all on a shared
 * coincidence scale. The size and the drawing both start from plot_area, so they agree on where
 * the rows lie. Drawing first finds the largest block count over all lanes, because the shades in
 * each row are relative to it, then paints row by row: stripe, name, data, suggestion. The grid
 * and the axis labels come last. The strip above them is left empty for the title, which the
 * caller draws.
 */
#include "plots/calibration_overview.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "plots/axes.h"
#include "plots/lanes.h"
#include "plots/palette.h"
#include "plots/text.h"

namespace plots {

namespace {

constexpr double NameWidth = 200;
constexpr double PlotWidth = 1000;
constexpr double SuggestionWidth = 150;
constexpr double Margin = 16;
constexpr double TitleHeight = 62;
constexpr double AxisHeight = 30;  // the coincidence axis above the rows and below them
constexpr double RowHeight = 14;
constexpr double BottomMargin = 24;
constexpr unsigned Coincidences = 100;  // 0 to 99, the thresholds' range
constexpr TextStyle NameStyle{10, false};
constexpr TextStyle NoteStyle{10, false};
// Every fifth row is shaded a little, that a row is easy to follow across.
constexpr std::size_t ShadedEvery = 5;

// The block of rows alone, without names, axes or suggestions. Ten lanes give left 216, top 92,
// right 1216 and bottom 232; calibration_overview_size then adds the remaining columns and strips
// for a picture of 1382 by 286.
Rect plot_area(const CalibrationPicture& picture) {
  return {Margin + NameWidth, TitleHeight + AxisHeight, PlotWidth,
          static_cast<double>(picture.lanes.size()) * RowHeight};
}

void draw_row(cairo_t* context, const Rect& row, const Scale& x, const CalibrationLane& lane,
              double log_most) {
  // The background: a cell per coincidence, its shade the log of its count.
  const double cell = row.width / Coincidences;
  // Stops at the end of the lane's counts or of the axis, whichever comes first, so entries from
  // 100 up are not drawn.
  for (std::size_t value = 0; value < lane.background_blocks.size() && value < Coincidences;
       ++value) {
    const std::uint64_t count = lane.background_blocks[value];
    if (count == 0) {
      continue;
    }
    // The base of 0.15 keeps a lone block visible. With a largest count of 999, log_most is 3, and
    // a count of 9 gives 0.15 + 0.85 * 1 / 3, about 0.43; the largest itself gives 1.
    const double shade = 0.15 + 0.85 * std::log10(static_cast<double>(count) + 1) / log_most;
    use_colour(context, palette::Signal, std::min(1.0, shade));
    cairo_rectangle(context, x(static_cast<double>(value)), row.top + 2, cell, row.height - 4);
    cairo_fill(context);
  }
  // The current threshold as a tick above and below the row, the suggested one as a bar
  // through it.
  const double current = std::round(x(lane.current_threshold)) + 0.5;
  use_colour(context, palette::Threshold);
  cairo_set_line_width(context, 2);
  cairo_move_to(context, current, row.top);
  cairo_line_to(context, current, row.top + 3);
  cairo_move_to(context, current, row.bottom() - 3);
  cairo_line_to(context, current, row.bottom());
  cairo_stroke(context);
  use_colour(context, palette::Suggested);
  cairo_rectangle(context, std::round(x(lane.suggested_threshold)) - 1, row.top, 3, row.height);
  cairo_fill(context);
  // Known occurrences: a red dot at each coincidence one had.
  use_colour(context, palette::Detection);
  for (const unsigned hit : lane.hit_coincidences) {
    // Half a coincidence to the right puts the dot in the middle of its cell; hits above 99 are
    // drawn in the last cell.
    cairo_arc(context, x(std::min(hit, Coincidences - 1) + 0.5), row.top + row.height / 2, 2.5, 0,
              2 * M_PI);
    cairo_fill(context);
  }
}

}  // namespace

PictureSize calibration_overview_size(const CalibrationPicture& picture) {
  const Rect area = plot_area(picture);
  return {static_cast<int>(area.right() + SuggestionWidth + Margin),
          static_cast<int>(area.bottom() + AxisHeight + BottomMargin)};
}

void draw_calibration_overview(cairo_t* context, const CalibrationPicture& picture) {
  const Rect area = plot_area(picture);
  const Scale x{0, Coincidences, area.left, area.right()};
  // Starting from 1 keeps log_most at log10(2) or more, so draw_row does not divide by zero when
  // no lane has a block.
  std::uint64_t most = 1;
  for (const CalibrationLane& lane : picture.lanes) {
    for (const std::uint64_t count : lane.background_blocks) {
      most = std::max(most, count);
    }
  }
  const double log_most = std::log10(static_cast<double>(most) + 1);
  const std::vector<Tick> ticks = value_ticks(0, Coincidences, 20);
  for (std::size_t index = 0; index < picture.lanes.size(); ++index) {
    const CalibrationLane& lane = picture.lanes[index];
    const Rect row{area.left, area.top + static_cast<double>(index) * RowHeight, area.width,
                   RowHeight};
    // Shades indices 4, 9, 14 and so on, before the rest of the row, as the fill would cover the
    // name and the cells.
    if (index % ShadedEvery == ShadedEvery - 1) {
      use_colour(context, palette::LaneGround);
      cairo_rectangle(context, Margin, row.top, area.right() + SuggestionWidth - Margin,
                      row.height);
      cairo_fill(context);
    }
    use_colour(context, palette::Ink);
    draw_text(context, area.left - 8, row.top + row.height / 2,
              fitted_text(context, lane.pattern_name, NameStyle, NameWidth - 8, Align::End),
              NameStyle, Align::End);
    draw_row(context, row, x, lane, log_most);
    use_colour(context, palette::Suggested);
    draw_text(context, area.right() + 8, row.top + row.height / 2,
              "suggested " + std::to_string(lane.suggested_threshold), NoteStyle);
  }
  // The grid of coincidences over every row, and the axis above and below.
  use_colour(context, palette::Grid);
  cairo_set_line_width(context, 1);
  for (const Tick& tick : ticks) {
    cairo_move_to(context, std::round(x(tick.value)) + 0.5, area.top);
    cairo_line_to(context, std::round(x(tick.value)) + 0.5, area.bottom());
  }
  cairo_stroke(context);
  use_colour(context, palette::Faint);
  for (const Tick& tick : ticks) {
    draw_text(context, x(tick.value), area.top - 10, tick.label, NoteStyle, Align::Centre);
    draw_text(context, x(tick.value), area.bottom() + 10, tick.label, NoteStyle, Align::Centre);
  }
  draw_text(context, area.right(), area.bottom() + 24, "coincidence", NoteStyle, Align::End);
}

}  // namespace plots
