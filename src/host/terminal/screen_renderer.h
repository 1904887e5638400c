#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "host/terminal/graphics_text.h"
#include "pc/screen_snapshot.h"

namespace host {

// Which part of the graphics screen one terminal row shows: a row of text cells as text, or the
// pixel rows [top, bottom) as two rows of half blocks.
struct TerminalRowSpan {
  int text_row = -1;  // -1: a picture row
  int top = 0;
  int bottom = 0;
  bool operator==(const TerminalRowSpan&) const = default;
};

// The graphics screen's 30 rows of cells laid onto `terminal_rows` rows: every row that holds
// text gets a terminal row of its own, and the rows between them share the rest in proportion to
// their height. When there are more text rows than terminal rows, all of it is drawn as picture.
std::vector<TerminalRowSpan> lay_out_graphics_rows(
    const std::array<bool, pc::GraphicsTextRows>& text_rows, int terminal_rows);

// Draws the PC's screen in the top left corner of a terminal with SGR colours, and keeps what it
// drew so that the next frame writes only the cells that changed. The text screen is drawn cell
// for cell; the graphics screen 80 columns wide and as tall as the terminal, its text as text
// (read back with the font) and its picture in upper half blocks, each half a colour of its own.
class ScreenRenderer {
 public:
  explicit ScreenRenderer(const pc::Font8x16* font = nullptr) : text_reader_(font) {}

  // What to write so that the terminal, `terminal_rows` high, shows `screen`.
  std::string draw(const pc::ScreenSnapshot& screen, int terminal_rows = pc::TextRows);
  // The terminal's contents are no longer ours (a resize, a message over them): repaint all.
  void invalidate() {
    drawn_.reset();
    drawn_graphics_.clear();
  }

  // One character cell of the terminal: what it shows (UTF-8) in which PC colours.
  struct TerminalCell {
    std::string text;
    std::uint8_t foreground = 0;
    std::uint8_t background = 0;
    bool operator==(const TerminalCell&) const = default;
  };
  // The terminal's cells for a graphics screen, row by row, 80 a row.
  std::vector<TerminalCell> graphics_cells(const pc::GraphicsPixelArray& pixels,
                                           int terminal_rows) const;

 private:
  std::string draw_text(const pc::ScreenSnapshot& screen);
  std::string draw_graphics(const pc::ScreenSnapshot& screen, int terminal_rows);

  GraphicsTextReader text_reader_;
  std::optional<pc::ScreenSnapshot> drawn_;   // the text screen last drawn
  std::vector<TerminalCell> drawn_graphics_;  // the graphics cells last drawn
};

// What to write so that the terminal, `columns` × `rows` and too small for the screen, says so and
// names the ways out: a larger terminal, the window front end, and Ctrl+F12, the one key that
// acts while the screen is hidden.
std::string draw_size_message(int columns, int rows);

// The screen as lines of text in its colours, written where the terminal's cursor is: what stays
// on the terminal after the program has ended, as the text stayed on the PC's screen. Blanks at
// the ends of lines and blank lines at the bottom are left out.
std::string draw_as_lines(const pc::ScreenSnapshot& screen);

// The terminal output that selects the look of a PC attribute (16 colours and blink).
std::string sgr_for_attribute(std::uint8_t attribute);
// The same for any of the 16 colours in front and behind, bright backgrounds included.
std::string sgr_for_colours(std::uint8_t foreground, std::uint8_t background);

}  // namespace host
