/*
 * Writes a screen as plain text in three parts: the characters row by row, the attributes as two
 * hexadecimal digits a cell, and the cursor position. The text screen is dumped straight from the
 * snapshot's bytes, while the graphics screen needs its cells read back into a GraphicsText first
 * and takes only the cursor from the snapshot. The path helper only computes names and touches no
 * file.
 */
#include "host/terminal/screen_dump.h"

#include <string_view>

#include "host/terminal/cp437.h"
#include "host/terminal/screen_cells.h"

namespace host {

namespace {

constexpr std::string_view HexDigits = "0123456789abcdef";
constexpr int NibbleBits = 4;
constexpr std::uint8_t LowNibble = 0x0F;

}  // namespace

namespace {

constexpr std::string_view ReplacementCharacter = "\uFFFD";

// Row and column are written as the snapshot holds them, counted from 0 and not checked against
// the screen's size.
void append_cursor(std::string& out, const pc::ScreenSnapshot& screen) {
  out += "cursor " + std::to_string(screen.cursor_row) + ' ' +
         std::to_string(screen.cursor_column) + '\n';
}

}  // namespace

std::string format_graphics_text_dump(const GraphicsText& text, const pc::ScreenSnapshot& screen) {
  std::string out;
  for (int row = 0; row < pc::GraphicsTextRows; ++row) {
    for (int column = 0; column < pc::GraphicsTextColumns; ++column) {
      const GraphicsTextCell& cell =
          text[static_cast<std::size_t>(row * pc::GraphicsTextColumns + column)];
      if (cell.kind == GraphicsTextCell::Kind::Picture) {
        out += ReplacementCharacter;
      } else {
        append_cp437_as_utf8(out, cell.character);
      }
    }
    out += '\n';
  }
  out += "--\n";
  for (int row = 0; row < pc::GraphicsTextRows; ++row) {
    for (int column = 0; column < pc::GraphicsTextColumns; ++column) {
      const std::uint8_t colour =
          text[static_cast<std::size_t>(row * pc::GraphicsTextColumns + column)].colour;
      // The high digit is the black background, so colour 14 is written as 0e and a blank cell as
      // 00.
      out += HexDigits[0];
      out += HexDigits[colour & LowNibble];
    }
    out += '\n';
  }
  append_cursor(out, screen);
  return out;
}

GraphicsDumpPaths graphics_dump_paths(const std::filesystem::path& path) {
  // The comparison is case-sensitive: shot.png gives shot.txt and shot.png, but shot.PNG is taken
  // as the text's name and the picture goes to shot.PNG.png.
  if (path.extension() == ".png") {
    std::filesystem::path text = path;
    text.replace_extension(".txt");
    return {text, path};
  }
  std::filesystem::path png = path;
  // += extends the name and keeps its extension, so dump.txt becomes dump.txt.png.
  png += ".png";
  return {path, png};
}

std::string format_screen_dump(const pc::ScreenSnapshot& screen) {
  std::string out;
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      append_cp437_as_utf8(out, cell_character(screen, row * pc::TextColumns + column));
    }
    out += '\n';
  }
  out += "--\n";
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      const std::uint8_t attribute = cell_attribute(screen, row * pc::TextColumns + column);
      // The high digit holds background and blink, the low one the foreground: 0x1F is written as
      // 1f.
      out += HexDigits[attribute >> NibbleBits];
      out += HexDigits[attribute & LowNibble];
    }
    out += '\n';
  }
  append_cursor(out, screen);
  return out;
}

}  // namespace host
