/*
 * Splits an area into lanes and paints what panels have in common: title, heading, ground, frame
 * and clip. The functions share no state but the cairo context, where each drawing function leaves
 * its last colour set, so callers choose their own colour before they draw on.
 */
#include "plots/lanes.h"

#include <cmath>

#include "plots/palette.h"
#include "plots/text.h"

namespace plots {

namespace {
constexpr TextStyle NameStyle{12, true};
constexpr TextStyle TitleStyle{16, true};
constexpr TextStyle SubtitleStyle{12, false};
constexpr double TitleMargin = 16;
}  // namespace

std::vector<Rect> stack_lanes(const Rect& area, std::size_t count, double gap) {
  std::vector<Rect> lanes;
  // Returns before `count - 1` can wrap round and before the division by zero.
  if (count == 0) {
    return lanes;
  }
  // The gaps come off first: three lanes in 320 pixels with gaps of 10 are (320 - 20) / 3 = 100
  // high, with tops at 0, 110 and 220.
  const double height =
      (area.height - gap * static_cast<double>(count - 1)) / static_cast<double>(count);
  for (std::size_t lane = 0; lane < count; ++lane) {
    lanes.push_back(
        {area.left, area.top + static_cast<double>(lane) * (height + gap), area.width, height});
  }
  return lanes;
}

void draw_lane_frame(cairo_t* context, const Rect& lane, const std::string& name) {
  use_colour(context, palette::LaneGround);
  cairo_rectangle(context, lane.left, lane.top, lane.width, lane.height);
  cairo_fill(context);
  use_colour(context, palette::Faint);
  cairo_set_line_width(context, 1);
  // Half-pixel edges make a line of width 1 fill whole pixels, and the outline falls just outside
  // the lane, where data clipped to the lane cannot cover it.
  cairo_rectangle(context, std::round(lane.left) - 0.5, std::round(lane.top) - 0.5,
                  std::round(lane.width) + 1, std::round(lane.height) + 1);
  cairo_stroke(context);
  if (!name.empty()) {
    use_colour(context, palette::Ink);
    draw_text(context, lane.left + 6, lane.top + 10,
              fitted_text(context, name, NameStyle, lane.width - 12), NameStyle);
  }
}

void draw_title(cairo_t* context, double width, const std::string& title,
                const std::string& subtitle) {
  const double room = width - 2 * TitleMargin;
  use_colour(context, palette::Ink);
  draw_text(context, TitleMargin, 18, fitted_text(context, title, TitleStyle, room, Align::End),
            TitleStyle);
  use_colour(context, palette::Faint);
  draw_text(context, TitleMargin, 40, fitted_text(context, subtitle, SubtitleStyle, room),
            SubtitleStyle);
}

void draw_panel_heading(cairo_t* context, const Rect& panel, const std::string& name,
                        const std::string& note) {
  const double y = panel.top - 11;
  use_colour(context, palette::Ink);
  draw_text(context, panel.left, y, name, NameStyle);
  if (!note.empty()) {
    // The note starts 10 pixels after the measured end of the name and is fitted to what is left
    // of the panel.
    const double after = panel.left + text_width(context, name, NameStyle) + 10;
    use_colour(context, palette::Faint);
    draw_text(context, after, y, fitted_text(context, note, SubtitleStyle, panel.right() - after),
              SubtitleStyle);
  }
}

void clip_to(cairo_t* context, const Rect& area) {
  // cairo_clip can only narrow the clip in force, so the old one is dropped first; otherwise a
  // second panel would be cut to its overlap with the first. Any clip the caller had set is lost.
  cairo_reset_clip(context);
  cairo_rectangle(context, area.left, area.top, area.width, area.height);
  cairo_clip(context);
}

}  // namespace plots
