#pragma once

#include <array>
#include <cstdint>
#include <memory>

namespace pc {

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr int TextCells = TextColumns * TextRows;

// Mode 0x12: 640 x 480 pixels in 16 colours, text in 8 x 16 cells (80 x 30).
inline constexpr int GraphicsWidth = 640;
inline constexpr int GraphicsHeight = 480;
inline constexpr int GraphicsPixels = GraphicsWidth * GraphicsHeight;
inline constexpr int GlyphWidth = 8;
inline constexpr int GlyphHeight = 16;
inline constexpr int GraphicsTextColumns = GraphicsWidth / GlyphWidth;
inline constexpr int GraphicsTextRows = GraphicsHeight / GlyphHeight;

enum class VideoMode : std::uint8_t { Text = 0x03, Graphics = 0x12 };

// The colour (0 to 15) of every pixel of the graphics screen, row by row from the top left.
using GraphicsPixelArray = std::array<std::uint8_t, GraphicsPixels>;

struct Rgb {
  std::uint8_t red;
  std::uint8_t green;
  std::uint8_t blue;
};

// The sixteen colours of the text attributes and of mode 0x12 as the VGA's DAC starts.
inline constexpr std::array<Rgb, 16> DefaultPalette{{
    {0x00, 0x00, 0x00},
    {0x00, 0x00, 0xAA},
    {0x00, 0xAA, 0x00},
    {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00},
    {0xAA, 0x00, 0xAA},
    {0xAA, 0x55, 0x00},
    {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55},
    {0x55, 0x55, 0xFF},
    {0x55, 0xFF, 0x55},
    {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55},
    {0xFF, 0x55, 0xFF},
    {0xFF, 0xFF, 0x55},
    {0xFF, 0xFF, 0xFF},
}};

// The screen as the machine last published it for a front end.
struct ScreenSnapshot {
  VideoMode mode = VideoMode::Text;
  // Text mode: (character, attribute) pairs in reading order.
  std::array<std::uint8_t, TextCells * 2> cells{};
  std::uint8_t cursor_row = 0;  // TextRows (one below the screen) = hidden
  std::uint8_t cursor_column = 0;
  // Graphics mode: the pixels (shared and never changed once published); none in text mode.
  std::shared_ptr<const GraphicsPixelArray> pixels;
  std::uint64_t generation = 0;  // grows with every published change
};

}  // namespace pc
