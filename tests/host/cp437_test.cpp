/*
 * Checks the table from code page 437 to Unicode and the UTF-8 encoder, first each alone and then
 * joined, as text for a terminal needs them. The table is compared at chosen codes and then swept
 * whole for control characters and repeats.
 */
#include "host/terminal/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace host {
namespace {

TEST(Cp437, ShowsTheCodesThePcShows) {
  struct Case {
    std::uint8_t code;
    char32_t shown;
  };
  const Case cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x03, U'♥'}, {0x0D, U'♪'}, {0x10, U'►'}, {0x1B, U'←'},
      {0x1F, U'▼'}, {0x20, U' '}, {0x41, U'A'}, {0x7E, U'~'}, {0x7F, U'⌂'}, {0x80, U'Ç'},
      {0x9E, U'₧'}, {0xB0, U'░'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xBB, U'╗'}, {0xBC, U'╝'},
      {0xC4, U'─'}, {0xC8, U'╚'}, {0xC9, U'╔'}, {0xCD, U'═'}, {0xDA, U'┌'}, {0xDB, U'█'},
      {0xDF, U'▀'}, {0xE1, U'ß'}, {0xE6, U'µ'}, {0xF9, U'∙'}, {0xFE, U'■'}, {0xFF, U'\u00A0'},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437_to_unicode(c.code), c.shown) << "code " << int{c.code};
  }
}

TEST(Cp437, AsciiShowsAsItself) {
  for (int code = 0x20; code <= 0x7E; ++code) {
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(code)), static_cast<char32_t>(code));
  }
}

// A control code reaching the terminal would move its cursor or worse; a repeated character
// means the table has slipped.
TEST(Cp437, EveryCodeIsPrintableAndOnlyZeroRepeatsTheBlank) {
  // The sweep starts at 1 because 0x00 shows the same blank as 0x20 and would count as a repeat.
  // Code 0xFF passes, since its no-break space U+00A0 differs from U+0020.
  std::set<char32_t> seen;
  for (int code = 1; code <= 0xFF; ++code) {
    const char32_t shown = cp437_to_unicode(static_cast<std::uint8_t>(code));
    EXPECT_FALSE(shown < 0x20 || (shown >= 0x7F && shown < 0xA0)) << "code " << code;
    EXPECT_TRUE(seen.insert(shown).second) << "code " << code;
  }
}

TEST(Utf8, EncodesEachLengthAtItsBounds) {
  struct Case {
    char32_t code_point;
    std::string bytes;
  };
  // The pairs sit on both sides of each change of length: U+007F takes one byte and U+0080 two,
  // U+07FF two and U+0800 three, U+FFFF three and U+10000 four.
  const Case cases[] = {
      {U'\u0000', std::string(1, '\0')},
      {U'\u007F', "\x7F"},
      {U'\u0080', "\xC2\x80"},
      {U'\u00A0', "\xC2\xA0"},
      {U'\u07FF', "\xDF\xBF"},
      {U'\u0800', "\xE0\xA0\x80"},
      {U'╔', "\xE2\x95\x94"},
      {U'\uFFFF', "\xEF\xBF\xBF"},
      {U'\U00010000', "\xF0\x90\x80\x80"},
      {U'\U0010FFFF', "\xF4\x8F\xBF\xBF"},
  };
  for (const Case& c : cases) {
    // Starting from a string that isn't empty proves that the encoder appends and doesn't
    // overwrite.
    std::string out = "x";
    append_utf8(out, c.code_point);
    EXPECT_EQ(out, "x" + c.bytes) << "U+" << std::hex << static_cast<unsigned>(c.code_point);
  }
}

TEST(Utf8, Cp437BoxCornerBecomesThreeBytes) {
  std::string out;
  append_cp437_as_utf8(out, 0xC9);
  // Code 0x00 must come out as a space, not as a zero byte.
  append_cp437_as_utf8(out, 0x00);
  EXPECT_EQ(out, "\xE2\x95\x94 ");
}

}  // namespace
}  // namespace host
