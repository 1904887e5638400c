/*
 * Checks the reading of PSF console fonts on fonts built in memory, whose rows hold predictable
 * values, and on the font installed on the system, judged by how many pixels chosen characters
 * light.
 */
#include "host/console_font.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace {

std::vector<std::uint8_t> psf1(std::uint8_t mode, std::uint8_t height, std::size_t glyphs) {
  // The four header bytes are the two of the PSF version 1 signature, then the mode and the glyph
  // height.
  std::vector<std::uint8_t> bytes{0x36, 0x04, mode, height};
  for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
    for (std::size_t row = 0; row < height; ++row) {
      // The value names its place, so a reader that slips by a row or a glyph shows up: row 15 of
      // glyph 0x41 holds 0x41 + 0x0F = 0x50.
      bytes.push_back(static_cast<std::uint8_t>(glyph + row));
    }
  }
  return bytes;
}

TEST(ConsoleFont, ReadsPsfGlyphsInCodeOrderAndRefusesWhatIsNotOne) {
  const auto font = host::parse_psf_font(psf1(0x00, 16, 256));
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->glyphs[0x41][0], 0x41);
  EXPECT_EQ(font->glyphs[0x41][15], 0x50);

  const struct {
    std::vector<std::uint8_t> bytes;
    const char* error;
  } bad[] = {
      {{}, "not a PSF console font"},
      {{'G', 'I', 'F', '8'}, "not a PSF console font"},
      {psf1(0x00, 8, 256), "the font's glyphs are not 8 x 16"},
      {psf1(0x00, 16, 255), "the font file is cut short"},
      {psf1(0x01, 16, 256), "the font file is cut short"},  // says 512, holds 256
  };
  for (const auto& c : bad) {
    const auto refused = host::parse_psf_font(c.bytes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), c.error);
  }
}

// The font the machine draws with: Debian's console-data (a set-up package).
TEST(ConsoleFont, TheSystemFontHasThePcCharacters) {
  const auto font = host::load_system_font();
  ASSERT_TRUE(font) << font.error();
  // Counts set bits, one for each pixel; a glyph with all of them lit gives 8 * 16 = 128.
  const auto lit = [&](std::uint8_t code) {
    int pixels = 0;
    for (const std::uint8_t row : font->glyphs[code]) {
      pixels += __builtin_popcount(row);
    }
    return pixels;
  };
  EXPECT_EQ(lit(' '), 0);
  EXPECT_GT(lit('A'), 10);
  EXPECT_EQ(lit(0xDB), 8 * 16);  // the full block
  EXPECT_GT(lit(0x12), 10);      // the up-and-down arrow of the monitor's volume line
}

}  // namespace
