/*
 * Puts text on the screen by two routes: characters go through BIOS and DOS calls at the cursor,
 * while attributes are changed directly in the text buffer. Painting therefore neither moves the
 * cursor nor alters a character.
 */
#include "console/text_screen.h"

#include "console/vga_registers.h"
#include "pc/services.h"

namespace console {

namespace {

constexpr std::uint8_t TextMode = 0x03;
constexpr std::uint8_t GraphicsMode = 0x12;
constexpr std::uint16_t ScreenCells = ScreenRows * ScreenColumns;

// The attribute byte of the cell at linear position `cell` of the colour text buffer.
std::uint8_t& attribute_at(unsigned cell) {
  return *pc::physical(TextBufferAddress + BytesPerCell * cell + 1);
}

}  // namespace

void set_text_mode() {
  pc::bios::set_video_mode(TextMode);
}

void set_graphics_mode() {
  pc::bios::set_video_mode(GraphicsMode);
}

void set_cursor(std::uint8_t row, std::uint8_t column) {
  pc::bios::set_cursor(row, column);
}

void print_text(const char* text) {
  pc::dos::print_text(text);
}

void print_at(std::uint8_t row, std::uint8_t column, const char* text) {
  set_cursor(row, column);
  print_text(text);
}

void put_char(char character) {
  pc::dos::display_output(static_cast<std::uint8_t>(character));
}

void print_counted(std::uint8_t count, const char* characters) {
  for (std::uint8_t i = 0; i < count; ++i) {
    put_char(characters[i]);
  }
}

void clear_screen() {
  // The fill starts at the cursor and covers 25 x 80 = 2,000 cells, so the cursor must be home
  // first.
  set_cursor(0, 0);
  pc::bios::write_character(' ', NormalText, ScreenCells);
}

void hide_cursor() {
  // Row 25 lies one below the last text row, 24.
  set_cursor(HiddenCursorRow, 0);
}

void paint_attr(std::uint8_t row, std::uint8_t column, std::uint8_t count, std::uint8_t attribute) {
  const unsigned first = row * ScreenColumns + column;
  for (unsigned k = 0; k < count; ++k) {
    attribute_at(first + k) = attribute;
  }
}

void toggle_highlight(std::uint8_t row, std::uint8_t column, std::uint8_t width) {
  const unsigned first = row * ScreenColumns + column;
  for (unsigned k = 0; k < width; ++k) {
    // XOR makes a second call undo the first: 0x07 becomes 0x70, then 0x07 again.
    attribute_at(first + k) ^= HighlightMask;
  }
}

void wait_vertical_retrace() {
  // Sitting out a retrace already under way makes the return fall at the start of a new one.
  while ((pc::port_in(InputStatusPort) & VerticalRetrace) != 0) {
  }
  while ((pc::port_in(InputStatusPort) & VerticalRetrace) == 0) {
  }
}

void draw_header_line() {
  print_at(0, 23, "*** Quorvel ***$");
  print_at(0, 76, "v2.2$");
  paint_attr(0, 0, ScreenColumns, HeaderText);
}

}  // namespace console
