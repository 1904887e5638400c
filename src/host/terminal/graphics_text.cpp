/*
 * Recognises characters in a pixel screen by reducing each 8 x 16 cell to a 128-bit pattern of
 * black and non-black pixels and looking it up in a table built once from the font. The
 * constructor fills the table and read() queries it, so both must pack the bits in the same order.
 * Cells that match no glyph get their colour from dominant_colour(), which keeps no state.
 */
#include "host/terminal/graphics_text.h"

namespace host {

namespace {

constexpr int ColourCount = 16;
constexpr int BitsPerRow = 8;
constexpr int RowsPerHalf = 8;

}  // namespace

GraphicsTextReader::GraphicsTextReader(const pc::Font8x16* font) {
  if (font == nullptr) {
    return;
  }
  // Where two codes share a glyph, the printable one is the one read back.
  const auto add = [&](int code) {
    const auto& rows = font->glyphs[static_cast<std::size_t>(code)];
    GlyphBits bits{0, 0};
    for (int row = 0; row < RowsPerHalf; ++row) {
      // Eight shifts of eight bits fill the 64-bit half exactly: row 0 ends in the highest byte,
      // row 7 in the lowest.
      bits.top = bits.top << BitsPerRow | rows[static_cast<std::size_t>(row)];
      bits.bottom = bits.bottom << BitsPerRow | rows[static_cast<std::size_t>(row + RowsPerHalf)];
    }
    if (bits.top != 0 || bits.bottom != 0) {
      // try_emplace keeps an entry that is already there, so the order of the two loops below
      // decides which code wins.
      characters_.try_emplace(bits, static_cast<std::uint8_t>(code));
    }
  };
  constexpr int FirstPrintable = 0x20;
  constexpr int CodeCount = 256;
  for (int code = FirstPrintable; code < CodeCount; ++code) {
    add(code);
  }
  for (int code = 0; code < FirstPrintable; ++code) {
    add(code);
  }
}

GraphicsText GraphicsTextReader::read(const pc::GraphicsPixelArray& pixels) const {
  GraphicsText text;
  for (int row = 0; row < pc::GraphicsTextRows; ++row) {
    for (int column = 0; column < pc::GraphicsTextColumns; ++column) {
      GraphicsTextCell& cell =
          text[static_cast<std::size_t>(row * pc::GraphicsTextColumns + column)];
      const int left = column * pc::GlyphWidth;
      const int top = row * pc::GlyphHeight;
      std::uint8_t colour = 0;
      bool one_colour = true;
      GlyphBits bits{0, 0};
      for (int y = 0; y < pc::GlyphHeight; ++y) {
        std::uint64_t row_bits = 0;
        for (int x = 0; x < pc::GlyphWidth; ++x) {
          const std::uint8_t pixel =
              pixels[static_cast<std::size_t>((top + y) * pc::GraphicsWidth + left + x)];
          row_bits <<= 1;
          if (pixel != 0) {
            row_bits |= 1;
            // Once false it stays false: with pixels 7, 4, 7 the 4 clears it and the second 7
            // cannot restore it.
            one_colour = one_colour && (colour == 0 || colour == pixel);
            colour = pixel;
          }
        }
        std::uint64_t& half = y < RowsPerHalf ? bits.top : bits.bottom;
        half = half << BitsPerRow | row_bits;
      }
      if (colour == 0) {
        continue;  // blank
      }
      const auto found = characters_.find(bits);
      // The pattern holds no colours, so a glyph's shape drawn in two colours is found in the
      // table and has to be refused here.
      if (one_colour && found != characters_.end()) {
        cell = {GraphicsTextCell::Kind::Glyph, found->second, colour};
      } else {
        cell = {GraphicsTextCell::Kind::Picture, ' ',
                dominant_colour(pixels, left, top, pc::GlyphWidth, pc::GlyphHeight)};
      }
    }
  }
  return text;
}

std::uint8_t dominant_colour(const pc::GraphicsPixelArray& pixels, int left, int top, int width,
                             int height) {
  std::array<int, ColourCount> counts{};
  for (int y = top; y < top + height; ++y) {
    for (int x = left; x < left + width; ++x) {
      ++counts[pixels[static_cast<std::size_t>(y * pc::GraphicsWidth + x)] & (ColourCount - 1)];
    }
  }
  std::uint8_t best = 0;
  int best_count = 0;
  for (int colour = 1; colour < ColourCount; ++colour) {
    const int count = counts[static_cast<std::size_t>(colour)];
    // Going upwards with >= gives a tie to the higher colour. Without count > 0 an all-black
    // rectangle would come out as 15 instead of 0.
    if (count > 0 && count >= best_count) {
      best = static_cast<std::uint8_t>(colour);
      best_count = count;
    }
  }
  return best;
}

}  // namespace host
