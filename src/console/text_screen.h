#pragma once

#include <cstdint>

namespace console {

inline constexpr std::uint8_t ScreenRows = 25;
inline constexpr std::uint8_t ScreenColumns = 80;
inline constexpr std::uint8_t HiddenCursorRow = 25;

// The colour text buffer: per cell a character byte, then its attribute.
inline constexpr std::uint32_t TextBufferAddress = 0xB8000;
inline constexpr std::uint8_t BytesPerCell = 2;

// Attributes the program paints.
inline constexpr std::uint8_t NormalText = 0x07;
inline constexpr std::uint8_t HeaderText = 0x08;
inline constexpr std::uint8_t MarkText = 0x0E;
inline constexpr std::uint8_t BrightText = 0x0F;
inline constexpr std::uint8_t BlinkingRedText = 0x8C;
inline constexpr std::uint8_t BlinkingBrightText = 0x8F;
inline constexpr std::uint8_t HighlightMask = 0x77;

// Texts are runs of code page 437 ending in '$', which is not printed.
void set_text_mode();
// 640 x 480 in 16 colours, cleared; text goes on in 8 x 16 cells (80 x 30).
void set_graphics_mode();
void set_cursor(std::uint8_t row, std::uint8_t column);
void print_text(const char* text);
void print_at(std::uint8_t row, std::uint8_t column, const char* text);
void put_char(char character);
void print_counted(std::uint8_t count, const char* characters);
void clear_screen();
void hide_cursor();
void paint_attr(std::uint8_t row, std::uint8_t column, std::uint8_t count, std::uint8_t attribute);
void toggle_highlight(std::uint8_t row, std::uint8_t column, std::uint8_t width);
void wait_vertical_retrace();
// Row 0 of the full screens: the product's name and version on dark grey.
void draw_header_line();

}  // namespace console
