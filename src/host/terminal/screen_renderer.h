#pragma once

#include <optional>
#include <string>

#include "pc/screen_snapshot.h"

namespace host {

// Draws the PC's text screen in the top left corner of a terminal with SGR colours, and keeps
// what it drew so that the next frame writes only the cells that changed.
class ScreenRenderer {
 public:
  // What to write so that the terminal shows `screen`.
  std::string draw(const pc::ScreenSnapshot& screen);
  // The terminal's contents are no longer ours (a resize, a message over them): repaint all.
  void invalidate() { drawn_.reset(); }

 private:
  std::optional<pc::ScreenSnapshot> drawn_;
};

// What to write so that the terminal, `columns` × `rows` and too small for the screen, says so.
std::string draw_size_message(int columns, int rows);

// The screen as lines of text in its colours, written where the terminal's cursor is: what stays
// on the terminal after the program has ended, as the text stayed on the PC's screen. Blanks at
// the ends of lines and blank lines at the bottom are left out.
std::string draw_as_lines(const pc::ScreenSnapshot& screen);

// The terminal output that selects the look of a PC attribute (16 colours and blink).
std::string sgr_for_attribute(std::uint8_t attribute);

}  // namespace host
