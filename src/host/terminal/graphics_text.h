#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "pc/font.h"
#include "pc/screen_snapshot.h"

namespace host {

// One 8 x 16 cell of the graphics screen as text: blank (all black), a glyph of the font in one
// colour on black, or a picture (anything else, with its most frequent colour other than black).
struct GraphicsTextCell {
  enum class Kind : std::uint8_t { Blank, Glyph, Picture };
  Kind kind = Kind::Blank;
  std::uint8_t character = ' ';
  std::uint8_t colour = 0;
  bool operator==(const GraphicsTextCell&) const = default;
};

inline constexpr int GraphicsTextCells = pc::GraphicsTextColumns * pc::GraphicsTextRows;
using GraphicsText = std::array<GraphicsTextCell, GraphicsTextCells>;

// Reads the text that the BIOS drew on the graphics screen back from its pixels, by matching
// every cell against the glyphs of the font the BIOS drew with. Without a font every cell that
// is not black is a picture.
class GraphicsTextReader {
 public:
  explicit GraphicsTextReader(const pc::Font8x16* font);

  GraphicsText read(const pc::GraphicsPixelArray& pixels) const;

 private:
  struct GlyphBits {
    std::uint64_t top;
    std::uint64_t bottom;
    bool operator==(const GlyphBits&) const = default;
  };
  struct GlyphBitsHash {
    std::size_t operator()(const GlyphBits& bits) const {
      return std::hash<std::uint64_t>{}(bits.top * 31 + bits.bottom);
    }
  };
  std::unordered_map<GlyphBits, std::uint8_t, GlyphBitsHash> characters_;
};

// The colour that stands for the pixels of a rectangle: the most frequent one other than black
// (the higher colour on a tie), so that a line one pixel thin still shows; black when all are.
std::uint8_t dominant_colour(const pc::GraphicsPixelArray& pixels, int left, int top, int width,
                             int height);

}  // namespace host
