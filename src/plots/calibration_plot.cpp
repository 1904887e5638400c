/*
 * Draws a calibration picture and writes it through write_picture, in one of two forms chosen by
 * the number of lanes. Up to six lanes get a panel each from draw_lane; more go to the overview,
 * which supplies its own size and rows. In a panel the counts are scanned first, for the heading
 * and the height of the log axis. Then come the frame and axes, and last, clipped to the panel,
 * the bars, the two thresholds and the hits; later layers cover earlier ones, so their order
 * matters.
 */
#include "plots/calibration_plot.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "common/figure_text.h"
#include "plots/axes.h"
#include "plots/calibration_overview.h"
#include "plots/canvas.h"
#include "plots/lanes.h"
#include "plots/palette.h"
#include "plots/text.h"

namespace plots {

namespace {

constexpr double LeftMargin = 76;
constexpr double PlotWidth = 1152;
constexpr double RightMargin = 32;
constexpr double TitleHeight = 62;
constexpr double PanelHeight = 196;
constexpr double PanelGap = 64;  // the axis labels under a panel and the next one's heading
constexpr double BottomMargin = 44;
constexpr unsigned Coincidences = 100;  // 0 to 99, the thresholds' range
constexpr double LowestCount = 0.5;     // the log axis's floor: a single block still shows
constexpr TextStyle NoteStyle{10, false};
constexpr TextStyle MarkStyle{11, true};
// Up to this many patterns get a panel each, with its counts on an axis and the rates of its
// thresholds; more share one overview, a row each.
constexpr std::size_t MostPanels = 6;

// The false detections per hour that `threshold` would give: the calibration's estimate, or else
// the background blocks at or above it per hour.
double per_hour(const CalibrationLane& lane, unsigned threshold, double hours) {
  // The estimates may end below the threshold asked for; past their end, or with none, the counts
  // decide. With 3 blocks at 40 and 1 at 50 in 2 hours, threshold 45 leaves 1 block, so 0.5 per
  // hour.
  if (threshold < lane.estimated_per_hour.size()) {
    return lane.estimated_per_hour[threshold];
  }
  std::uint64_t blocks = 0;
  for (std::size_t value = threshold; value < lane.background_blocks.size(); ++value) {
    blocks += lane.background_blocks[value];
  }
  return hours > 0 ? static_cast<double>(blocks) / hours : 0;
}

void draw_threshold(cairo_t* context, const Rect& area, const Scale& x, unsigned threshold,
                    Colour colour, bool dashed, const std::string& label, double label_row) {
  const double at = std::round(x(threshold)) + 0.5;
  use_colour(context, colour);
  cairo_set_line_width(context, 2);
  if (dashed) {
    const double dashes[] = {6, 4};
    cairo_set_dash(context, dashes, 2, 0);
  }
  cairo_move_to(context, at, area.top);
  cairo_line_to(context, at, area.bottom());
  cairo_stroke(context);
  // The dash pattern stays in the context until changed, so it is cleared here; otherwise the
  // solid threshold drawn next would be dashed too.
  cairo_set_dash(context, nullptr, 0, 0);
  // The label goes right of the line if it ends inside the panel, else left of it, as for a
  // threshold near 99. Each label_row is 15 pixels further down.
  const bool right = at + 6 + text_width(context, label, MarkStyle) < area.right();
  draw_text(context, right ? at + 5 : at - 5, area.top + 12 + label_row * 15, label, MarkStyle,
            right ? Align::Start : Align::End);
}

void draw_lane(cairo_t* context, const Rect& area, const CalibrationLane& lane,
               const CalibrationPicture& picture) {
  std::uint64_t blocks = 0;
  // At least 1, so that the logarithms below have a finite range when the background is empty.
  std::uint64_t most = 1;
  unsigned highest = 0;
  for (std::size_t value = 0; value < lane.background_blocks.size(); ++value) {
    blocks += lane.background_blocks[value];
    most = std::max(most, lane.background_blocks[value]);
    highest = lane.background_blocks[value] > 0 ? static_cast<unsigned>(value) : highest;
  }
  std::string note =
      std::to_string(blocks) + " background blocks, highest " + std::to_string(highest);
  if (!lane.hit_coincidences.empty()) {
    note += "; " + std::to_string(lane.hit_coincidences.size()) + " hits, lowest " +
            std::to_string(
                *std::min_element(lane.hit_coincidences.begin(), lane.hit_coincidences.end()));
  }
  draw_panel_heading(context, area, lane.pattern_name, note);
  draw_lane_frame(context, area, "");

  const Scale x{0, Coincidences, area.left, area.right()};
  // Three times the largest count leaves space above the tallest bar. With a largest count of 100
  // the axis spans log10(0.5) to log10(300), about 2.78 decades, so a single block, at log 0,
  // still stands some 21 pixels high.
  const Scale y{std::log10(LowestCount), std::log10(static_cast<double>(most) * 3), area.bottom(),
                area.top};
  draw_vertical_axis(context, area, y, power_ticks(1, static_cast<double>(most) * 3), true);
  draw_horizontal_axis(context, area, x, value_ticks(0, Coincidences, 20), false);
  use_colour(context, palette::Faint);
  draw_text(context, area.right(), area.bottom() + 30, "coincidence", NoteStyle, Align::End);
  use_colour(context, palette::Faint);
  draw_text(context, area.left - 60, area.top - 11, "blocks", NoteStyle);

  // Set only after the headings and axis labels, which lie outside the panel and would be cut off.
  clip_to(context, area);
  // The background: a bar per coincidence, its height the count on the log axis.
  use_colour(context, palette::Signal);
  const double bar = area.width / Coincidences;
  for (std::size_t value = 0; value < lane.background_blocks.size() && value < Coincidences;
       ++value) {
    const std::uint64_t count = lane.background_blocks[value];
    if (count == 0) {
      continue;
    }
    const double top = y(std::log10(static_cast<double>(count)));
    // Bars start 11.52 pixels apart and are 9.52 wide, a pixel free on either side. They collect
    // in one path, filled once after the loop.
    cairo_rectangle(context, x(static_cast<double>(value)) + 1, top, bar - 2, area.bottom() - top);
  }
  cairo_fill(context);

  const double hours = picture.background_hours;
  const auto rate = [&](unsigned threshold) {
    return hours > 0 ? ": " + common::per_hour_text(per_hour(lane, threshold, hours))
                     : std::string();
  };
  // The two labels take different rows in either case. With equal thresholds the solid suggested
  // line, drawn second, covers the dashed one, and its label goes above the current one's.
  const bool same = lane.suggested_threshold == lane.current_threshold;
  draw_threshold(context, area, x, lane.current_threshold, palette::Threshold, true,
                 "current " + std::to_string(lane.current_threshold) + rate(lane.current_threshold),
                 same ? 1 : 0);
  draw_threshold(
      context, area, x, lane.suggested_threshold, palette::Suggested, false,
      "suggested " + std::to_string(lane.suggested_threshold) + rate(lane.suggested_threshold),
      same ? 0 : 1);

  // The hits: a red triangle under the top edge at each coincidence a known occurrence had,
  // with how many had it.
  std::map<unsigned, std::size_t> hits;
  for (const unsigned hit : lane.hit_coincidences) {
    // Values above 99 join the last coincidence, so hits of 99 and 120 become one triangle marked
    // 2.
    ++hits[std::min(hit, Coincidences - 1)];
  }
  for (const auto& [value, count] : hits) {
    const double centre = x(value + 0.5);
    // The flat side lies 18 pixels above the panel's bottom edge and the tip, pointing down, 9
    // above it.
    const double top = area.bottom() - 18;
    use_colour(context, palette::Detection);
    cairo_move_to(context, centre - 5, top);
    cairo_line_to(context, centre + 5, top);
    cairo_line_to(context, centre, top + 9);
    cairo_close_path(context);
    cairo_fill(context);
    if (count > 1) {
      draw_text(context, centre, top - 8, std::to_string(count), NoteStyle, Align::Centre);
    }
  }
  cairo_reset_clip(context);
}

}  // namespace

PictureSize calibration_picture_size(const CalibrationPicture& picture) {
  if (picture.lanes.size() > MostPanels) {
    return calibration_overview_size(picture);
  }
  const double lanes = static_cast<double>(picture.lanes.size());
  // Two lanes give 62 + 20 + 2 * 196 + 64 + 44 = 582 pixels of height. The gap counts between
  // panels only, and the max keeps it from going negative with no lanes.
  return {static_cast<int>(LeftMargin + PlotWidth + RightMargin),
          static_cast<int>(TitleHeight + 20 + lanes * PanelHeight +
                           std::max(0.0, lanes - 1) * PanelGap + BottomMargin)};
}

common::Result<void> draw_calibration(const std::string& path, const CalibrationPicture& picture) {
  const PictureSize size = calibration_picture_size(picture);
  std::string subtitle = common::hours_text(picture.background_hours) + " of background";
  if (picture.target_per_hour > 0) {
    subtitle +=
        ", target " + common::two_digits(picture.target_per_hour) + " false detections per hour";
  }
  // The same test as in calibration_picture_size: size and content must pick the same form, or the
  // drawing would not fit its surface.
  const bool overview = picture.lanes.size() > MostPanels;
  subtitle += overview ? "; shades: blocks at each coincidence (log scale), green: suggested, "
                         "orange: current, red dots: known occurrences"
                       : "; bars: blocks at each coincidence (log scale), triangles: known "
                         "occurrences";
  return write_picture(path, size.width, size.height, [&](cairo_t* context) {
    draw_title(context, size.width, picture.title, subtitle);
    if (overview) {
      draw_calibration_overview(context, picture);
      return;
    }
    for (std::size_t lane = 0; lane < picture.lanes.size(); ++lane) {
      const Rect area{LeftMargin,
                      TitleHeight + 20 + static_cast<double>(lane) * (PanelHeight + PanelGap),
                      PlotWidth, PanelHeight};
      draw_lane(context, area, picture.lanes[lane], picture);
    }
  });
}

}  // namespace plots
