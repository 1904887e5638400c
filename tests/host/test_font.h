#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "pc/font.h"
#include "pc/screen_snapshot.h"

namespace host::testing {

// A font in which every code but the blank ones (0, space, 255) has a glyph of its own.
inline pc::Font8x16 distinct_font() {
  pc::Font8x16 font;
  for (int code = 0; code < 256; ++code) {
    if (code == 0 || code == ' ' || code == 255) {
      continue;
    }
    for (int row = 0; row < 16; ++row) {
      font.glyphs[static_cast<std::size_t>(code)][static_cast<std::size_t>(row)] =
          static_cast<std::uint8_t>(code * 29 + row * row * 13 + row + 1);
    }
  }
  return font;
}

inline std::shared_ptr<pc::GraphicsPixelArray> black_pixels() {
  auto pixels = std::make_shared<pc::GraphicsPixelArray>();
  pixels->fill(0);
  return pixels;
}

inline void put_pixel(pc::GraphicsPixelArray& pixels, int x, int y, std::uint8_t colour) {
  pixels[static_cast<std::size_t>(y * pc::GraphicsWidth + x)] = colour;
}

// Text drawn in graphics mode as the BIOS does: each glyph's dots in the colour, the rest black.
inline void draw_text(pc::GraphicsPixelArray& pixels, const pc::Font8x16& font, int row, int column,
                      std::string_view text, std::uint8_t colour) {
  for (const char character : text) {
    const auto& glyph = font.glyphs[static_cast<std::uint8_t>(character)];
    for (int line = 0; line < 16; ++line) {
      for (int dot = 0; dot < 8; ++dot) {
        const bool lit = (glyph[static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0;
        put_pixel(pixels, column * 8 + dot, row * 16 + line, lit ? colour : 0);
      }
    }
    ++column;
  }
}

inline pc::ScreenSnapshot graphics_screen(std::shared_ptr<const pc::GraphicsPixelArray> pixels) {
  pc::ScreenSnapshot screen;
  screen.mode = pc::VideoMode::Graphics;
  screen.pixels = std::move(pixels);
  return screen;
}

}  // namespace host::testing
