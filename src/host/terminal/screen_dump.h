#pragma once

#include <filesystem>
#include <string>

#include "host/terminal/graphics_text.h"
#include "pc/screen_snapshot.h"

namespace host {

// The screen as text: 25 lines of 80 characters (code page 437 shown in UTF-8, trailing blanks
// kept), a line "--", 25 lines of 160 lower-case hexadecimal digits (each cell's attribute), and
// "cursor ROW COL". Every line ends with a line feed.
std::string format_screen_dump(const pc::ScreenSnapshot& screen);

// The graphics screen's text rows in the same form, 30 of them: each cell's character (U+FFFD
// where the cell holds picture rather than a glyph) and its colour as an attribute on black.
std::string format_graphics_text_dump(const GraphicsText& text, const pc::ScreenSnapshot& screen);

// Where a dump of the graphics screen to `path` goes: the PNG to `path` when it ends in ".png"
// (the text then beside it with ".txt"), else the text to `path` and the PNG to `path` + ".png".
struct GraphicsDumpPaths {
  std::filesystem::path text;
  std::filesystem::path png;
};
GraphicsDumpPaths graphics_dump_paths(const std::filesystem::path& path);

}  // namespace host
