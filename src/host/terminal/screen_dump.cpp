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
      out += HexDigits[attribute >> NibbleBits];
      out += HexDigits[attribute & LowNibble];
    }
    out += '\n';
  }
  out += "cursor " + std::to_string(screen.cursor_row) + ' ' +
         std::to_string(screen.cursor_column) + '\n';
  return out;
}

}  // namespace host
