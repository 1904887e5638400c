/*
 * Draws one pattern as four panels stacked down a page: its waveform, its rise bits, its energy
 * per band and its agreement with itself. pattern_layout fixes their places from the number of
 * rise bits alone, and both the size and the drawing use it, so they agree. The panels share the
 * cairo context, so one that sets a clip must lift it before it ends, or the next would be cut
 * off. The energy shares can also be had on their own, from the same functions that supply the
 * band panel's text.
 */
#include "plots/pattern_plot.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>

#include "plots/axes.h"
#include "plots/canvas.h"
#include "plots/envelope_drawing.h"
#include "plots/lanes.h"
#include "plots/palette.h"
#include "plots/text.h"

namespace plots {

namespace {

// 1,152 columns: a pattern's 18,432 samples are 16 to a column, and its rise bits 16 rows of
// 1,152, one pixel each.
constexpr double PlotWidth = 1152;
constexpr double LeftMargin = 76;
constexpr double RightMargin = 32;
constexpr double TitleHeight = 62;
constexpr double PanelGap = 62;  // a panel's axis labels below it and the next one's heading
constexpr double WaveformHeight = 170;
constexpr double RowHeight = 7;  // a row of rise bits, and one pixel between rows
constexpr std::size_t BitsPerRow = 1152;
constexpr double BandsHeight = 190;
constexpr double SelfHeight = 190;
constexpr double BottomMargin = 44;
constexpr std::size_t BitRows = 16;
constexpr double LowestDecibels = -60;
constexpr TextStyle NoteStyle{10, false};

std::string formatted(const char* format, double value) {
  // The format must take exactly one double. Text over 63 characters is cut to fit the buffer.
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

struct PatternLayout {
  Rect waveform;
  Rect bits;
  Rect bands;
  Rect self;
  double height = 0;
};

PatternLayout pattern_layout(std::size_t rise_bits) {
  // Rounds up to whole rows, with 16 as the least: 18,432 bits fill exactly 16, and 20,000 need
  // 18. More rows push the panels below further down.
  const std::size_t rows = std::max(BitRows, (rise_bits + BitsPerRow - 1) / BitsPerRow);
  PatternLayout layout;
  layout.waveform = {LeftMargin, TitleHeight + 20, PlotWidth, WaveformHeight};
  layout.bits = {LeftMargin, layout.waveform.bottom() + PanelGap, PlotWidth,
                 static_cast<double>(rows) * (RowHeight + 1)};
  // The rise bits have no axis labels below them, so the gap is 18 pixels smaller. With 16 rows
  // the bits end at 442, the bands start at 486 and the whole picture is 972 high.
  layout.bands = {LeftMargin, layout.bits.bottom() + PanelGap - 18, PlotWidth, BandsHeight};
  layout.self = {LeftMargin, layout.bands.bottom() + PanelGap, PlotWidth, SelfHeight};
  layout.height = layout.self.bottom() + BottomMargin;
  return layout;
}

double whole_energy(const std::vector<SpectrumBand>& bands) {
  double energy = 0;
  for (const SpectrumBand& band : bands) {
    energy += band.energy;
  }
  return energy;
}

double percent_of(double part, double whole) {
  // Gives 0 when there is no energy, instead of dividing by zero; the clamp holds a part larger
  // than the whole to 100.
  return whole > 0 ? 100 * std::clamp(part / whole, 0.0, 1.0) : 0;
}

// Seconds along a panel of `seconds`, in steps that leave room for the labels.
std::vector<Tick> second_ticks(double seconds) {
  std::vector<Tick> ticks = value_ticks(0, seconds, 12);
  for (Tick& tick : ticks) {
    tick.label += " s";
  }
  return ticks;
}

void draw_waveform(cairo_t* context, const Rect& area, const PatternPicture& picture) {
  const double seconds = static_cast<double>(picture.samples.size()) / picture.sample_rate_hz;
  std::size_t clipped = 0;
  for (const std::uint8_t sample : picture.samples) {
    clipped += sample == 0 || sample == 255 ? 1 : 0;
  }
  draw_panel_heading(context, area, "waveform",
                     formatted("%.3f s", seconds) + " of card samples, " + std::to_string(clipped) +
                         " at full scale");
  draw_lane_frame(context, area, "");
  // Two pixels in from either edge, so that samples at 0 and 255 stay clear of the frame.
  const Scale y{0, 255, area.bottom() - 2, area.top + 2};
  draw_vertical_axis(context, area, y,
                     {{0, "0"}, {64, "64"}, {128, "128"}, {192, "192"}, {255, "255"}}, true);
  // An empty pattern gets a scale of one second, so that the axis still has a length.
  const Scale x{0, seconds > 0 ? seconds : 1, area.left, area.right()};
  draw_horizontal_axis(context, area, x, second_ticks(seconds), true);
  clip_to(context, area);
  // One column per pixel: 18,432 samples over 1,152 columns give the lowest and highest of 16
  // samples in each.
  const auto columns = column_ranges(
      picture.samples.size(), [&](std::size_t index) { return picture.samples[index]; },
      static_cast<std::size_t>(area.width));
  draw_envelope(context, area, columns, y, palette::Signal);
  cairo_reset_clip(context);
}

// The rise bits as the comparison sees them, earliest first: rows of 1,152 bits, a dark
// pixel where the signal rises.
void draw_rise_bits(cairo_t* context, const Rect& area, const PatternPicture& picture) {
  const std::size_t rises = static_cast<std::size_t>(
      std::count(picture.rise_bits.begin(), picture.rise_bits.end(), true));
  std::string note =
      std::to_string(rises) + " of " + std::to_string(picture.rise_bits.size()) + " samples rise";
  if (picture.rise_bits_needed > 0) {
    note += " (" + std::to_string(picture.rise_bits_needed) + " needed" +
            (rises < picture.rise_bits_needed ? ": too few)" : ")");
  }
  note += "; rows of " + std::to_string(BitsPerRow) + ", earliest first, dark where it rises";
  draw_panel_heading(context, area, "rise bits", note);
  use_colour(context, palette::LaneGround);
  cairo_rectangle(context, area.left, area.top, area.width, area.height);
  cairo_fill(context);
  use_colour(context, palette::Ink);
  for (std::size_t index = 0; index < picture.rise_bits.size(); ++index) {
    if (!picture.rise_bits[index]) {
      continue;
    }
    const double row = static_cast<double>(index / BitsPerRow);
    // Bit 2,500 lies in row 2 at column 196, as 2,500 = 2 * 1,152 + 196. Each row is 7 pixels of
    // bit and 1 of ground, and pattern_layout made the panel tall enough for the last row.
    cairo_rectangle(context, area.left + static_cast<double>(index % BitsPerRow),
                    area.top + row * (RowHeight + 1), 1, RowHeight);
  }
  cairo_fill(context);
  // Each row's start in seconds, every fourth row.
  use_colour(context, palette::Ink);
  // The max gives row 0 its label even without bits. With 16 rows the labels stand at rows 0, 4, 8
  // and 12.
  for (std::size_t row = 0; row * BitsPerRow < std::max<std::size_t>(picture.rise_bits.size(), 1);
       row += 4) {
    const double y = area.top + static_cast<double>(row) * (RowHeight + 1) + RowHeight / 2;
    draw_text(context, area.left - 6, y,
              formatted("%.2f s", static_cast<double>(row * BitsPerRow) / picture.sample_rate_hz),
              NoteStyle, Align::End);
  }
}

// Per band, the energy before the smoothing (grey) and after it (green), in decibels under
// the strongest band before, with the share kept above each pair.
void draw_bands(cairo_t* context, const Rect& area, const PatternPicture& picture) {
  double strongest = 0;
  for (const SpectrumBand& band : picture.bands) {
    // Kept energy counts too, so that no green bar passes 0 dB should a band hold more after the
    // smoothing than before.
    strongest = std::max({strongest, band.energy, band.kept_energy});
  }
  const std::string note =
      whole_energy(picture.bands) > 0
          ? "the smoothing keeps " + formatted("%.1f", kept_percent(picture.bands)) +
                " % of the energy (above each band, the part kept there); grey before, green "
                "after, in dB under the strongest band"
          : "no energy";
  const std::vector<double> kept_shares = kept_percent_per_band(picture.bands);
  draw_panel_heading(context, area, "energy per band", note);
  draw_lane_frame(context, area, "");
  // The 14 pixels above 0 dB are left for the shares written over the bands.
  const Scale y{LowestDecibels, 0, area.bottom(), area.top + 14};
  draw_vertical_axis(context, area, y, value_ticks(LowestDecibels, 0, 6), true);
  const std::size_t count = picture.bands.size();
  // Returns before the division by count below; no clip is set yet, so none needs lifting.
  if (count == 0) {
    return;
  }
  const double slot = area.width / static_cast<double>(count);
  const auto decibels = [&](double energy) {
    // Zero energy has no logarithm, so it goes to the floor, where its bar has no height. A
    // thousandth of the strongest is -30 dB, half of the 176 pixels between floor and 0 dB, so 88.
    return energy > 0 && strongest > 0
               ? std::max(LowestDecibels, 10 * std::log10(energy / strongest))
               : LowestDecibels;
  };
  // Band edges in Hz under the slots, as many as have room.
  std::vector<Tick> edges;
  // Keeps labelled edges at least 60 pixels apart. 64 bands have slots of 18 pixels; 60 / 18
  // rounds up to 4, so every fourth edge is labelled, 72 pixels apart.
  const std::size_t every =
      std::max<std::size_t>(1, static_cast<std::size_t>(std::ceil(60 / slot)));
  // There is one edge more than there are bands, so the loop may reach count itself; that last
  // edge takes the upper frequency of the last band.
  for (std::size_t band = 0; band <= count; band += every) {
    const double hz = band < count ? picture.bands[band].low_hz : picture.bands.back().high_hz;
    edges.push_back({static_cast<double>(band), formatted("%.0f", hz)});
  }
  const Scale x{0, static_cast<double>(count), area.left, area.right()};
  draw_horizontal_axis(context, area, x, edges, false);
  use_colour(context, palette::Faint);
  draw_text(context, area.right(), area.bottom() + 30, "Hz", NoteStyle, Align::End);
  clip_to(context, area);
  for (std::size_t band = 0; band < count; ++band) {
    const SpectrumBand& values = picture.bands[band];
    const double left = area.left + slot * static_cast<double>(band);
    // Two bars of 0.4 slot after a gap of 0.08 leave 0.12 before the next band. With very many
    // bands each bar is held to at least a pixel.
    const double bar = std::max(1.0, slot * 0.4);
    use_colour(context, palette::Before);
    cairo_rectangle(context, left + slot * 0.08, y(decibels(values.energy)), bar,
                    area.bottom() - y(decibels(values.energy)));
    cairo_fill(context);
    use_colour(context, palette::Suggested);
    cairo_rectangle(context, left + slot * 0.08 + bar, y(decibels(values.kept_energy)), bar,
                    area.bottom() - y(decibels(values.kept_energy)));
    cairo_fill(context);
    // Slots are wide enough for the text up to 44 bands. The shares are empty when there is no
    // energy, so that must be checked before indexing them.
    if (slot >= 26 && !kept_shares.empty()) {
      use_colour(context, palette::Ink);
      draw_text(context, left + slot / 2, area.top + 7, formatted("%.0f%%", kept_shares[band]),
                NoteStyle, Align::Centre);
    }
  }
  cairo_reset_clip(context);
}

// The agreement of the pattern with itself at every alignment; the best away from zero is
// where a periodic sound would fire again.
void draw_self_similarity(cairo_t* context, const Rect& area, const PatternPicture& picture) {
  const std::vector<std::uint16_t>& agreement = picture.self_agreement;
  const std::size_t count = agreement.size();
  std::string note = "agreement at every alignment of the pattern against itself";
  // An alignment at or past count means there is none to show; the same test guards the mark drawn
  // later. The total after "of" is the agreement at alignment 0, the pattern exactly on itself.
  if (picture.best_other_alignment < count) {
    note += "; best away from zero at " + std::to_string(picture.best_other_alignment) + " (" +
            formatted("%.3f s",
                      static_cast<double>(picture.best_other_alignment) / picture.sample_rate_hz) +
            "): " + std::to_string(agreement[picture.best_other_alignment]) + " of " +
            std::to_string(agreement.empty() ? 0 : agreement[0]);
  }
  draw_panel_heading(context, area, "self-similarity", note);
  draw_lane_frame(context, area, "");
  double low = 0;
  double high = 1;
  if (count > 0) {
    const auto [lowest, highest] = std::minmax_element(agreement.begin(), agreement.end());
    // Starts the axis near the lowest agreement rather than at 0, so that differences show: 9,130
    // becomes 9,100. The top is at least 1 above that, or a flat curve could leave the scale
    // without a range.
    low = std::floor(*lowest / 100.0) * 100;
    high = std::max(low + 1, static_cast<double>(*highest));
  }
  const Scale y{low, high, area.bottom() - 2, area.top + 6};
  draw_vertical_axis(context, area, y, value_ticks(low, high, 4), true);
  const double seconds = static_cast<double>(count) / picture.sample_rate_hz;
  const Scale x{0, seconds > 0 ? seconds : 1, area.left, area.right()};
  draw_horizontal_axis(context, area, x, second_ticks(seconds), true);
  if (count == 0) {
    return;
  }
  clip_to(context, area);
  const auto columns = column_ranges(
      count, [&](std::size_t index) { return agreement[index]; },
      static_cast<std::size_t>(area.width));
  draw_envelope(context, area, columns, y, palette::Signal);
  if (picture.best_other_alignment < count) {
    const double mark_x =
        std::round(x(static_cast<double>(picture.best_other_alignment) / picture.sample_rate_hz)) +
        0.5;
    use_colour(context, palette::Detection);
    cairo_set_line_width(context, 1);
    cairo_move_to(context, mark_x, area.top);
    cairo_line_to(context, mark_x, area.bottom());
    cairo_stroke(context);
    cairo_arc(context, mark_x, y(agreement[picture.best_other_alignment]), 4, 0,
              2 * std::numbers::pi);
    cairo_fill(context);
  }
  cairo_reset_clip(context);
}

}  // namespace

double kept_percent(const std::vector<SpectrumBand>& bands) {
  double kept = 0;
  for (const SpectrumBand& band : bands) {
    kept += band.kept_energy;
  }
  return percent_of(kept, whole_energy(bands));
}

// Each share is taken of the whole energy, not of its own band, so the shares add up to
// kept_percent as long as nothing is clamped. Energies 60 and 40 with 30 and 10 kept give 30 and
// 10, not 50 and 25. Without energy the result is empty rather than a row of zeros.
std::vector<double> kept_percent_per_band(const std::vector<SpectrumBand>& bands) {
  const double whole = whole_energy(bands);
  std::vector<double> shares;
  if (whole > 0) {
    for (const SpectrumBand& band : bands) {
      shares.push_back(percent_of(band.kept_energy, whole));
    }
  }
  return shares;
}

PictureSize pattern_picture_size(const PatternPicture& picture) {
  return {static_cast<int>(LeftMargin + PlotWidth + RightMargin),
          static_cast<int>(pattern_layout(picture.rise_bits.size()).height)};
}

common::Result<void> draw_pattern(const std::string& path, const PatternPicture& picture) {
  const PatternLayout layout = pattern_layout(picture.rise_bits.size());
  const int width = pattern_picture_size(picture).width;
  const std::string subtitle = std::to_string(picture.samples.size()) + " samples at " +
                               formatted("%.0f Hz", picture.sample_rate_hz) + ", " +
                               std::to_string(picture.bands.size()) + " bands, " +
                               std::to_string(picture.self_agreement.size()) + " alignments";
  // The layout and subtitle are captured by reference, which works because write_picture runs the
  // callback before it returns.
  return write_picture(path, width, static_cast<int>(layout.height), [&](cairo_t* context) {
    draw_title(context, width, picture.title, subtitle);
    draw_waveform(context, layout.waveform, picture);
    draw_rise_bits(context, layout.bits, picture);
    draw_bands(context, layout.bands, picture);
    draw_self_similarity(context, layout.self, picture);
  });
}

}  // namespace plots
