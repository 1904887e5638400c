/*
 * Draws the monitor's fixed labels and grid once and its changing values as often as asked. Text
 * is printed first and then coloured by recolour, which reads the characters back from the screen,
 * so that order matters. draw_monitor_screen has to run first, since it sets the graphics mode and
 * gives the trace its starting rows.
 */
#include "monitor/monitor_screen.h"

#include <array>

#include "console/number_output.h"
#include "console/signal_source_name.h"
#include "console/text_screen.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace monitor {

namespace {

struct Label {
  std::uint8_t row;
  std::uint8_t column;
  const char* text;
  // A screen column, not an offset into the text: "Filter....<F>" starts at 28 and its F is the
  // twelfth character, so 28 + 11 = 39.
  std::uint8_t key_column;  // where its key name starts
  std::uint8_t key_length;  // 0: none
};

constexpr std::array<Label, 7> Labels{{
    {0, 23, "*** Quorvel ***$", 0, 0},
    {0, 76, "v2.2$", 0, 0},
    {23, 21, "Signal Source..<Enter>..$", 37, 5},
    {24, 28, "Volume....<\x12>....  /31$", 39, 1},
    {25, 28, "Filter....<F>....$", 39, 1},
    {26, 26, "Red line....<R>....$", 39, 1},
    {27, 15, "Return to MAIN MENU...<Esc>$", 38, 3},
}};

// The four labels with values have their dots end at column 44, so the values line up here. The
// volume's two digits fill the blanks before "/31".
constexpr std::uint8_t ValuesColumn = 45;
constexpr std::uint8_t SourceRow = 23;
constexpr std::uint8_t VolumeRow = 24;
constexpr std::uint8_t FilterRow = 25;
constexpr std::uint8_t RedLineValueRow = 26;
constexpr std::uint8_t SourceNameLength = 10;
constexpr std::uint8_t SwitchLength = 3;

// The dotted grid: a dot every 3 pixels.
constexpr std::uint16_t DotStep = 3;
// The outer rows frame the plot: sample 0 is drawn at 56 and sample 255 at 311, so the dots lie at
// 55 and 312. Row 184 is the level of sample 128.
constexpr std::array<std::uint16_t, 3> GridRows{55, 312, 184};
constexpr std::uint16_t GridRowFirstX = 79;
constexpr std::uint16_t GridRowDots = 161;
constexpr std::array<std::uint16_t, 2> GridColumns{79, 560};
constexpr std::uint16_t GridColumnFirstY = 55;
constexpr std::uint16_t GridColumnDots = 86;

// Reads each character back from the screen and writes it again in `colour`.
void recolour(std::uint8_t row, std::uint8_t column, std::uint8_t count, std::uint8_t colour) {
  // A count of 0 does nothing, which suits labels without a key name. The cursor is set for each
  // character because the BIOS reads at the cursor and teletype output moves it on.
  for (std::uint8_t k = 0; k < count; ++k) {
    pc::bios::set_cursor(row, static_cast<std::uint8_t>(column + k));
    const auto character = static_cast<std::uint8_t>(pc::bios::read_character() & 0xFF);
    pc::bios::teletype(character, colour);
  }
}

// Both texts are three characters wide before the end mark, so "On " also wipes the last letter of
// "Off".
const char* switch_text(std::uint8_t toggle) {
  return (toggle & 1) != 0 ? "On $" : "Off$";
}

}  // namespace

void draw_monitor_screen() {
  console::set_graphics_mode();
  for (const Label& label : Labels) {
    console::print_at(label.row, label.column, label.text);
    recolour(label.row, label.key_column, label.key_length, KeyNameColour);
  }
  console::set_cursor(0, 0);
  for (const std::uint16_t y : GridRows) {
    for (std::uint16_t dot = 0; dot < GridRowDots; ++dot) {
      pc::bios::write_pixel(static_cast<std::uint16_t>(GridRowFirstX + dot * DotStep), y,
                            GridColour);
    }
  }
  for (const std::uint16_t x : GridColumns) {
    for (std::uint16_t dot = 0; dot < GridColumnDots; ++dot) {
      pc::bios::write_pixel(x, static_cast<std::uint16_t>(GridColumnFirstY + dot * DotStep),
                            GridColour);
    }
  }
  // The trace erases each column's remembered dot before drawing a new one. This puts the first
  // erasure on row 112, inside the plot and off the grid rows, instead of on rows left from an
  // earlier visit.
  state::app().monitor.monitor_prev_rows.fill(EntryDotRow);
}

void show_monitor_values() {
  const state::AppState& app = state::app();
  console::print_at(SourceRow, ValuesColumn, console::signal_source_name(app.input.signal_source));
  recolour(SourceRow, ValuesColumn, SourceNameLength, ValueColour);
  console::set_cursor(VolumeRow, ValuesColumn);
  console::print_decimal(app.input.volume, 2);
  recolour(VolumeRow, ValuesColumn, 2, ValueColour);
  console::print_at(FilterRow, ValuesColumn, switch_text(app.monitor.filter_toggle));
  recolour(FilterRow, ValuesColumn, SwitchLength, ValueColour);
  console::print_at(RedLineValueRow, ValuesColumn, switch_text(app.monitor.red_line_toggle));
  recolour(RedLineValueRow, ValuesColumn, SwitchLength, ValueColour);
}

}  // namespace monitor
