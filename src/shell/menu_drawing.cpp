/*
 * Draws the main menu from AppState and toggles the highlight of single cells. draw_menu first
 * refreshes which patterns are present, because the brightness of the RECORD, PLAY and remark rows
 * depends on it, then prints the grid from row 8 to row 22, one string a row. Rows with values are
 * built in layers: the template, the values printed over it, then the attributes. The columns here
 * have to agree with the spans in MenuCells, which the highlight uses.
 */
#include <array>

#include "console/cp437_text.h"
#include "console/number_output.h"
#include "console/text_screen.h"
#include "patterns/pattern_files.h"
#include "pc/services.h"
#include "shell/main_menu.h"
#include "shell/menu_cells.h"
#include "state/app_state.h"

namespace shell {

namespace {

using console::BrightText;
using console::cp437;
using console::NormalText;
using console::paint_attr;
using console::print_at;

// The strings end in '$', the DOS end mark, which the lengths leave out: the title's 20 cells are
// its letters and blanks alone.
constexpr char Title[] = "M A I N      M E N U$";
constexpr auto TitleLine = cp437("────────────────────$");
constexpr std::uint8_t TitleColumn = 29;
constexpr std::uint8_t TitleLength = 20;

constexpr std::uint8_t GridColumn = 12;
constexpr auto GridTop = cp437("┌───────────────┐$");
constexpr auto SourceLine = cp437("│ SIGNAL SOURCE:│ $");
constexpr auto BelowSource = cp437("├────────┬──────┘$");
constexpr auto RecordLine = cp437("│ RECORD:│   Pattern-1      │Pattern-2      │Pattern-3$");
constexpr auto BelowRecord = cp437("├──────┬─┘   ───────────────┼───────────────┼───────────────$");
constexpr auto PlayLine = cp437("│ PLAY:│     Pattern-1      │Pattern-2      │Pattern-3$");
constexpr auto BelowPlay = cp437("├──────┴─┐   ───────────────┼───────────────┼───────────────$");
// Printed from column 12, the bars fall on columns 40 and 56, which leaves 25 to 39, 41 to 55 and
// 57 to 71 blank for the three remarks.
constexpr auto RemarkLine = cp437("│ REMARK:│                  │               │               $");
constexpr auto BelowRemark = cp437("├────────┴───┐  ────────────┼───────────────┼───────────────$");
// Each "No" starts where SelectionColumn puts a "Yes", at columns 30, 46 and 62, with a blank
// after it for the third letter.
constexpr auto ComparisonLine = cp437("│ COMPARISON:│    No        │     No        │     No $");
constexpr auto BelowComparison = cp437("├────────────┴─────┐$");
constexpr auto PerformanceLine = cp437("│ TEST PERFORMANCE │$");
constexpr auto BelowPerformance = cp437("├──────┬───────────┘$");
constexpr auto ExitLine = cp437("│ EXIT │$");
constexpr auto GridBottom = cp437("└──────┘$");

constexpr std::uint8_t SourceRow = 9;
constexpr std::uint8_t RecordRow = 11;
constexpr std::uint8_t PlayRow = 13;
constexpr std::uint8_t SelectionRow = 17;
constexpr std::uint8_t PatternsColumn = 25;
// Three cells of 15 and the two bars between them: columns 25 to 71.
constexpr std::uint8_t PatternsWidth = 47;
constexpr std::uint8_t LabelLength = 9;  // "Pattern-k"
constexpr std::uint8_t SelectionColumn = 30;
constexpr std::uint8_t SelectionsWidth = 36;
constexpr std::uint8_t SelectedWidth = 3;

constexpr char LineIn[] = "/Line-In/$";
constexpr char Cd[] = "/CD/$";
constexpr char Microphone[] = "/Mic/$";
constexpr char VolumeLabel[] = ",  Vol.$";
constexpr char Selected[] = "Yes$";
constexpr std::uint8_t SourceColumn = 30;
constexpr std::uint8_t SettingsColumn = 29;
constexpr std::uint8_t SettingsWidth = 27;

// Bit k stands for pattern k + 1, so a mask of 5 means that patterns 1 and 3 are present.
bool present(std::uint8_t pattern_index) {
  return (state::app().menu.patterns_present & (1U << pattern_index)) != 0;
}

std::uint8_t pattern_column(std::uint8_t first, std::uint8_t pattern_index) {
  return static_cast<std::uint8_t>(first + PatternColumnStep * pattern_index);
}

void draw_header() {
  console::draw_header_line();
  print_at(4, TitleColumn, Title);
  paint_attr(4, TitleColumn, TitleLength, BrightText);
  print_at(5, TitleColumn, TitleLine.text());
  paint_attr(5, TitleColumn, TitleLength, BrightText);
}

void draw_settings() {
  const state::AppState& app = state::app();
  print_at(SourceRow, GridColumn, SourceLine.text());
  // Whatever is neither Line-In nor CD is shown as the microphone.
  const char* source = app.input.signal_source == state::SignalSource::LineIn ? LineIn
                       : app.input.signal_source == state::SignalSource::Cd   ? Cd
                                                                              : Microphone;
  print_at(SourceRow, SourceColumn, source);
  // Printed at the cursor, not at a fixed column, so the volume follows directly after a source
  // name of any length.
  console::print_text(VolumeLabel);
  console::print_decimal(app.input.volume, 2);
  paint_attr(SourceRow, SettingsColumn, SettingsWidth, BrightText);
}

// The labels of present patterns are bright.
void paint_pattern_row(std::uint8_t row, std::uint8_t bright_width) {
  // The whole row goes back to normal first, so that a pattern no longer present loses the
  // brightness of an earlier drawing.
  paint_attr(row, PatternsColumn, PatternsWidth, NormalText);
  for (std::uint8_t k = 0; k < 3; ++k) {
    if (present(k)) {
      paint_attr(row, pattern_column(PatternsColumn, k), bright_width, BrightText);
    }
  }
}

void draw_remarks() {
  const state::AppState& app = state::app();
  print_at(RemarkRow, GridColumn, RemarkLine.text());
  for (std::uint8_t k = 0; k < 3; ++k) {
    console::set_cursor(RemarkRow, pattern_column(FirstRemarkColumn, k));
    // Printed by length, not up to an end mark: the remark editor accepts '$' as an ordinary
    // character, which would otherwise cut the remark short.
    console::print_counted(app.menu.remarks[k].length, app.menu.remarks[k].text.data());
  }
  paint_pattern_row(RemarkRow, static_cast<std::uint8_t>(state::RemarkCapacity));
}

void draw_selections() {
  // The template says "No" for all three patterns, so only the selected ones need printing, and a
  // dropped selection disappears by itself.
  print_at(SelectionRow, GridColumn, ComparisonLine.text());
  paint_attr(SelectionRow, SelectionColumn, SelectionsWidth, NormalText);
  for (std::uint8_t k = 0; k < 3; ++k) {
    if ((state::app().menu.comparison_mask & (1U << k)) != 0) {
      const std::uint8_t column = pattern_column(SelectionColumn, k);
      print_at(SelectionRow, column, Selected);
      paint_attr(SelectionRow, column, SelectedWidth, BrightText);
    }
  }
}

}  // namespace

// A second call for the same cell undoes the first, so callers have to keep track of what is lit.
// A cell of 16 or more makes at() throw.
void toggle_menu_highlight(std::uint16_t cell) {
  const MenuCell& span = MenuCells.at(cell);
  console::toggle_highlight(span.row, span.column, span.width);
}

void draw_menu() {
  // Keys typed before the redraw must not act on a menu the user has not seen yet.
  pc::dos::flush_keyboard();
  // Has to come before the pattern rows are painted, since present() reads its result.
  patterns::refresh_pattern_availability();
  draw_header();

  print_at(8, GridColumn, GridTop.text());
  draw_settings();
  print_at(10, GridColumn, BelowSource.text());
  print_at(RecordRow, GridColumn, RecordLine.text());
  paint_pattern_row(RecordRow, LabelLength);
  print_at(12, GridColumn, BelowRecord.text());
  print_at(PlayRow, GridColumn, PlayLine.text());
  paint_pattern_row(PlayRow, LabelLength);
  print_at(14, GridColumn, BelowPlay.text());
  draw_remarks();
  print_at(16, GridColumn, BelowRemark.text());
  draw_selections();
  print_at(18, GridColumn, BelowComparison.text());
  print_at(19, GridColumn, PerformanceLine.text());
  print_at(20, GridColumn, BelowPerformance.text());
  print_at(21, GridColumn, ExitLine.text());
  print_at(22, GridColumn, GridBottom.text());

  // Last, because printing the remarks and values above moves the cursor.
  console::hide_cursor();
}

}  // namespace shell
