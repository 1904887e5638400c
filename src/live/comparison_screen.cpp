/*
 * Paints the full screen of a run once, before capture starts: labelled settings with their values
 * in one column, then a result box for each entry of BoxTopRows. The box lines are built at
 * compile time as texts ending in '$', like the other texts printed here. Values come from the
 * shared state, and the keyboard handler and the comparison loop later overwrite just their cells,
 * so labels and gaps here must agree with the positions used there.
 */
#include "live/comparison_screen.h"

#include <array>
#include <cstdint>

#include "console/number_output.h"
#include "console/signal_source_name.h"
#include "console/text_screen.h"
#include "live/comparison_screen_cells.h"
#include "live/time_text.h"
#include "state/app_state.h"

namespace live {

namespace {

using console::BrightText;
using console::MarkText;

// Line-drawing characters of the PC's code page 437: 0xC4 is the horizontal line, 0xB3 the
// vertical one, and 0xDA, 0xBF, 0xC0 and 0xD9 are the corners.
constexpr char Horizontal = '\xC4';
constexpr std::size_t BoxLineCapacity = console::ScreenColumns + 1;  // and the '$'

using BoxLine = std::array<char, BoxLineCapacity>;

// Fills `line` from column 0 with runs of (character, count), then the '$'.
constexpr BoxLine box_line(std::initializer_list<std::pair<const char*, int>> runs) {
  // The lines below are constants, so runs too long for the array stop the compilation instead of
  // writing past its end.
  BoxLine line{};
  std::size_t at = 0;
  for (const auto& [text, count] : runs) {
    if (count == 0) {  // a literal text
      for (const char* c = text; *c != '\0'; ++c) {
        line[at++] = *c;
      }
    } else {
      for (int i = 0; i < count; ++i) {
        // Only the first character of the text is repeated, so a run of several characters needs
        // count 0.
        line[at++] = text[0];
      }
    }
  }
  line[at] = '$';
  return line;
}

constexpr char Blank[] = " ";
constexpr char Rule[] = {Horizontal, '\0'};
// The runs add up to 80 columns: 1 + 1 + 23 + 13 + 1 + 3 + 35 + 1 + 2. The three-cell count starts
// at column 39, where the settings' values also stand.
constexpr BoxLine BoxTop = box_line({{Blank, 1},
                                     {"\xDA", 1},
                                     {Rule, 23},
                                     {"Coincidences:", 0},
                                     {Rule, 1},
                                     {"  0", 0},
                                     {Rule, 35},
                                     {"\xBF", 1},
                                     {Blank, 2}});
// The 75 blanks match the inside of the top line, 23 + 13 + 1 + 3 + 35, so the right edges line
// up.
constexpr BoxLine BoxMiddle =
    box_line({{Blank, 1}, {"\xB3", 1}, {Blank, 75}, {"\xB3", 1}, {Blank, 2}});
// Columns 78 and 79 of the bottom line are left as they are.
constexpr BoxLine BoxBottom = box_line({{Blank, 1}, {"\xC0", 1}, {Rule, 75}, {"\xD9", 1}});

void print_number_at(std::uint8_t row, std::uint8_t column, std::uint16_t value,
                     std::uint8_t width) {
  console::set_cursor(row, column);
  console::print_decimal(value, width);
}

// Shows what format_time_text last left in the shared buffer, so that has to be called first.
void print_time_text_at(std::uint8_t row, std::uint8_t column) {
  console::print_at(row, column, state::app().comparison.time_text.data());
}

// The index picks the row, the remark and the mask bit alike: index 0 is pattern 1 and bit 0.
void draw_box(std::size_t index) {
  const state::AppState& app = state::app();
  const std::uint8_t top = BoxTopRows[index];
  console::print_at(top, 0, BoxTop.data());
  console::print_at(history_row(top), 0, BoxMiddle.data());
  console::print_at(static_cast<std::uint8_t>(top + 2), 0, BoxBottom.data());
  const state::Remark& remark = app.menu.remarks[index];
  // The remark lies over the top border, so it is printed after the box. It goes by its length and
  // needs no '$' at its end.
  console::set_cursor(top, RemarkColumn);
  console::print_counted(remark.length, remark.text.data());
  // Boxes of patterns not compared are drawn too, but without the highlight. Without MMX the mask
  // has already been narrowed, so at most one box is bright.
  if ((app.menu.comparison_mask & (1 << index)) != 0) {
    if (remark.length != 0) {
      console::paint_attr(top, RemarkColumn, remark.length, BrightText);
    }
    console::paint_attr(top, ValueColumn, 3, BrightText);
  }
}

}  // namespace

void draw_comparison_screen() {
  const state::AppState& app = state::app();
  console::print_at(SourceRow, 24, "Signal Source: $");
  console::print_text(console::signal_source_name(app.input.signal_source));
  console::paint_attr(SourceRow, ValueColumn, 10, BrightText);

  console::print_at(SamplingRateRow, 24, "Sampling rate: 6144 Hz$");
  console::paint_attr(SamplingRateRow, ValueColumn, 4, BrightText);

  console::print_at(MmxRow, 30, "MMX use: $");
  console::print_text(app.startup.has_mmx == 1 ? "Yes$" : "No $");
  console::paint_attr(MmxRow, ValueColumn, 3, BrightText);

  // The label ends at column 37 and "/31" starts at 41, leaving columns 39 and 40 for the two
  // digits. The arrow character 0x12 falls on column 49, which is marked below as the key.
  console::print_at(VolumeRow, 31, "Volume:   /31....<\x12>$");
  print_number_at(VolumeRow, ValueColumn, app.input.volume, 2);
  console::paint_attr(VolumeRow, ValueColumn, 2, BrightText);
  console::paint_attr(VolumeRow, 49, 1, MarkText);

  console::print_at(CheckFilesRow, 16, "Recording check files:   .......<C>$");
  // A three-letter value covers columns 39 to 41 and with them the first dot of the label.
  console::print_at(CheckFilesRow, ValueColumn,
                    app.comparison.check_files_enabled == 1 ? "Yes$" : "No $");
  console::paint_attr(CheckFilesRow, ValueColumn, 3, BrightText);
  console::paint_attr(CheckFilesRow, 49, 1, MarkText);

  console::print_at(ThresholdRow, 17, "Comparison threshold:   .......<PgUp>,<PgDn>$");
  print_number_at(ThresholdRow, ValueColumn, app.comparison.comparison_threshold, 2);
  console::paint_attr(ThresholdRow, ValueColumn, 2, BrightText);
  // "PgUp" starts at column 49 and "PgDn" at 56, four cells each; the brackets keep their normal
  // colour.
  console::paint_attr(ThresholdRow, 49, 4, MarkText);
  console::paint_attr(ThresholdRow, 56, 4, MarkText);

  console::print_at(StartTimeRow, 32, "Start: $");
  // Formatted once for both lines, so start and current time begin equal; the loop then rewrites
  // only the current one.
  format_time_text();
  print_time_text_at(StartTimeRow, ValueColumn);
  console::paint_attr(StartTimeRow, ValueColumn, 25, BrightText);

  console::print_at(CurrentTimeRow, 30, "Current: $");
  print_time_text_at(CurrentTimeRow, ValueColumn);
  console::paint_attr(CurrentTimeRow, ValueColumn, 25, BrightText);

  // The gap before the percent sign stays blank here; the loop calls show_performance after each
  // block.
  console::print_at(PerformanceRow, 26, "Performance:     %$");
  console::paint_attr(PerformanceRow, ValueColumn, 3, BrightText);

  for (std::size_t index = 0; index < BoxTopRows.size(); ++index) {
    draw_box(index);
  }

  console::print_at(24, 31, "Return: <Esc>$");
  console::paint_attr(24, 40, 3, MarkText);
  console::hide_cursor();
}

}  // namespace live
