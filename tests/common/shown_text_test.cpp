#include "common/shown_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;

// What a message shows of a text from outside: text as it is, control characters and stray
// bytes escaped, and a long text cut at a whole character with its length named.
TEST(ShownText, ControlsAndStrayBytesAreEscapedAndLongTextIsCut) {
  const std::string a63(63, 'a');
  const std::string a64(64, 'a');
  const struct {
    const char* what;
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain", "pattern1.wav", "pattern1.wav"},
      {"empty", "", ""},
      {"letters beyond ASCII", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x94",
       "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x94\x94"},
      {"escape sequence and bell", "\x1b]2;owned\x07", "\\x1b]2;owned\\x07"},
      {"NUL, tab, newline, DEL", "a\0b\tc\nd\x7f"s, "a\\x00b\\x09c\\x0ad\\x7f"},
      {"C1 control (CSI)",
       "\xc2\x9b"
       "31m",
       "\\xc2\\x9b31m"},
      {"stray bytes", "a\xff\xc3", "a\\xff\\xc3"},
      {"overlong slash and a surrogate", "\xc0\xaf\xed\xa0\x80", "\\xc0\\xaf\\xed\\xa0\\x80"},
      {"just the most", a64, a64},
      {"one byte more", a64 + "b", a64 + "\xe2\x80\xa6 (65 bytes)"},
      {"a character that would not fit whole", a63 + "\xc3\xa9", a63 + "\xe2\x80\xa6 (65 bytes)"},
      {"escapes count", std::string(20, '\x1b'),
       [] {
         std::string sixteen;
         for (int i = 0; i < 16; ++i) {
           sixteen += "\\x1b";
         }
         return sixteen + "\xe2\x80\xa6 (20 bytes)";
       }()},
      {"a megabyte", std::string(1 << 20, 'x'),
       std::string(64, 'x') + "\xe2\x80\xa6 (1048576 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(common::shown_text(c.text), c.shown);
  }
  EXPECT_EQ(common::quoted("radio"), "\"radio\"");
  EXPECT_EQ(common::quoted("\x1b", '\''), "'\\x1b'");
  EXPECT_EQ(common::quoted(a64 + "b"), "\"" + a64 + "\xe2\x80\xa6\" (65 bytes)");
  // A path is shown whole up to PATH_MAX.
  const std::string path = "/" + std::string(4095, 'p');
  EXPECT_EQ(common::shown_text(path, common::MostShownPathBytes), path);
  EXPECT_EQ(common::shown_text(path + "p", common::MostShownPathBytes),
            path + "\xe2\x80\xa6 (4097 bytes)");
}

}  // namespace
