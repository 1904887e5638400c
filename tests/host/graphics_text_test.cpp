#include "host/terminal/graphics_text.h"

#include <gtest/gtest.h>

#include "test_font.h"

namespace host {
namespace {

using Kind = GraphicsTextCell::Kind;

TEST(GraphicsTextReader, ReadsGlyphsInOneColourAndTellsThemFromPicture) {
  const pc::Font8x16 font = testing::distinct_font();
  auto pixels = testing::black_pixels();
  testing::draw_text(*pixels, font, 0, 23, "Quorvel", 14);
  testing::draw_text(*pixels, font, 29, 79, "z", 15);  // the last cell of the screen
  // A glyph with one dot in another colour, and a dot that makes a glyph into no glyph.
  testing::draw_text(*pixels, font, 5, 10, "AB", 10);
  testing::put_pixel(*pixels, 10 * 8 + 3, 5 * 16 + 4, 11);
  testing::put_pixel(*pixels, 11 * 8, 5 * 16, pixels->at(11 * 8 + 5 * 16 * 640) == 0 ? 10 : 0);

  const GraphicsText text = GraphicsTextReader(&font).read(*pixels);
  const auto cell = [&](int row, int column) {
    return text[static_cast<std::size_t>(row * pc::GraphicsTextColumns + column)];
  };
  EXPECT_EQ(cell(0, 23), (GraphicsTextCell{Kind::Glyph, 'Q', 14}));
  EXPECT_EQ(cell(0, 29), (GraphicsTextCell{Kind::Glyph, 'l', 14}));
  EXPECT_EQ(cell(29, 79), (GraphicsTextCell{Kind::Glyph, 'z', 15}));
  EXPECT_EQ(cell(0, 22), (GraphicsTextCell{}));
  EXPECT_EQ(cell(5, 10).kind, Kind::Picture);
  EXPECT_EQ(cell(5, 10).colour, 10);  // the colour most of its dots have
  EXPECT_EQ(cell(5, 11).kind, Kind::Picture);

  // Without a font nothing is text.
  EXPECT_EQ(GraphicsTextReader(nullptr).read(*pixels)[23].kind, Kind::Picture);
}

TEST(DominantColour, AThinLineOutweighsBlackAndTheHigherColourWinsATie) {
  auto pixels = testing::black_pixels();
  EXPECT_EQ(dominant_colour(*pixels, 0, 0, 8, 16), 0);
  testing::put_pixel(*pixels, 3, 7, 12);
  EXPECT_EQ(dominant_colour(*pixels, 0, 0, 8, 16), 12);
  testing::put_pixel(*pixels, 4, 7, 9);
  EXPECT_EQ(dominant_colour(*pixels, 0, 0, 8, 16), 12);
  testing::put_pixel(*pixels, 5, 7, 9);
  EXPECT_EQ(dominant_colour(*pixels, 0, 0, 8, 16), 9);
  EXPECT_EQ(dominant_colour(*pixels, 0, 8, 8, 8), 0);  // only the rectangle counts
}

}  // namespace
}  // namespace host
