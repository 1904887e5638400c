/*
 * Builds text and graphics snapshots, dumps them and checks the dump line by line. A dump holds
 * the text rows, a "--" line, the attributes of the same rows as two hex digits per cell, and a
 * cursor line. A graphics snapshot has 30 text rows instead of 25, read back from its pixels with
 * the font, and gets a PNG beside the text.
 */
#include "host/terminal/screen_dump.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/script_player.h"
#include "test_font.h"

namespace host {
namespace {

// Cells are byte pairs, character first and attribute second. Row 24, column 79 is cell 24 * 80 +
// 79 = 1999, stored in bytes 3998 and 3999.
void put(pc::ScreenSnapshot& screen, int row, int column, std::uint8_t character,
         std::uint8_t attribute) {
  const auto cell = static_cast<std::size_t>(row * pc::TextColumns + column);
  screen.cells[cell * 2] = character;
  screen.cells[cell * 2 + 1] = attribute;
}

pc::ScreenSnapshot blank_screen() {
  pc::ScreenSnapshot screen;
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      put(screen, row, column, ' ', 0x07);
    }
  }
  return screen;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find('\n', start);
    if (end == std::string::npos) {
      // The marker makes an unterminated last line differ from the expected text, so a dump
      // without its final line feed fails the comparison.
      lines.push_back(text.substr(start) + "<no line feed>");
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

TEST(ScreenDump, HasTextAttributesAndCursorInThatOrder) {
  pc::ScreenSnapshot screen = blank_screen();
  put(screen, 0, 0, 0xC9, 0x0F);    // ╔
  put(screen, 0, 1, 0xCD, 0x0F);    // ═
  put(screen, 12, 40, 0x00, 0x70);  // a NUL cell shows as a blank
  put(screen, 24, 79, 'Z', 0x8C);
  // One below the last row, 24: the dump has to give the position as it stands, not clamp it to
  // the screen.
  screen.cursor_row = 25;
  screen.cursor_column = 0;

  const std::vector<std::string> lines = lines_of(format_screen_dump(screen));
  // 25 text rows, the separator, 25 attribute rows and the cursor line.
  ASSERT_EQ(lines.size(), 52u);
  EXPECT_EQ(lines[0], "╔═" + std::string(78, ' '));
  EXPECT_EQ(lines[12], std::string(80, ' '));  // trailing blanks kept
  EXPECT_EQ(lines[24], std::string(79, ' ') + "Z");
  EXPECT_EQ(lines[25], "--");

  std::string first_attributes = "0f0f";
  for (int column = 2; column < pc::TextColumns; ++column) {
    first_attributes += "07";
  }
  EXPECT_EQ(lines[26], first_attributes);
  // With two digits per cell, column 40 starts at character 80 and column 79 at 158.
  EXPECT_EQ(lines[26 + 12].substr(80, 2), "70");
  EXPECT_EQ(lines[26 + 24].size(), 160u);
  EXPECT_EQ(lines[26 + 24].substr(158), "8c");  // lower case
  EXPECT_EQ(lines[51], "cursor 25 0");
}

TEST(ScreenDump, CursorIsWrittenInDecimal) {
  pc::ScreenSnapshot screen = blank_screen();
  screen.cursor_row = 17;
  screen.cursor_column = 79;
  EXPECT_EQ(lines_of(format_screen_dump(screen)).back(), "cursor 17 79");
}

std::string file_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST(ScreenDump, TheGraphicsScreenIsAPngWithItsTextRowsBesideIt) {
  const pc::Font8x16 font = testing::distinct_font();
  auto pixels = testing::black_pixels();
  testing::draw_text(*pixels, font, 0, 23, "*** Quorvel ***", 7);
  testing::draw_text(*pixels, font, 29, 70, "Esc", 14);
  testing::put_pixel(*pixels, 80, 184, 10);  // a dot of the trace, in column 10 of row 11
  pc::ScreenSnapshot screen = testing::graphics_screen(pixels);
  screen.cursor_row = 27;
  screen.cursor_column = 4;

  // The process id keeps test processes that run at the same time out of each other's directory.
  const std::filesystem::path directory =
      std::filesystem::temp_directory_path() / ("quorvel-dump-" + std::to_string(::getpid()));
  std::filesystem::create_directories(directory);
  // The name decides where the two files go: "monitor" is the text itself and gains "monitor.png",
  // while "shot.png" is the picture and its text goes to "shot.txt".
  ASSERT_TRUE(write_screen_dump(screen, (directory / "monitor").string(), &font));
  ASSERT_TRUE(write_screen_dump(screen, (directory / "shot.png").string(), &font));
  EXPECT_TRUE(std::filesystem::exists(directory / "monitor.png"));
  EXPECT_TRUE(std::filesystem::exists(directory / "shot.png"));
  const std::string text = file_text(directory / "monitor");
  EXPECT_EQ(file_text(directory / "shot.txt"), text);
  // The parent directory does not exist, so the dump reports failure by its result.
  EXPECT_FALSE(write_screen_dump(screen, (directory / "missing" / "x").string(), &font));
  std::filesystem::remove_all(directory);

  const std::vector<std::string> lines = lines_of(text);
  ASSERT_EQ(lines.size(), 30u + 1 + 30 + 1);
  EXPECT_EQ(lines[0], std::string(23, ' ') + "*** Quorvel ***" + std::string(42, ' '));
  // The dot matches no glyph of the font, so its cell becomes a replacement character: one column,
  // though three bytes in UTF-8.
  EXPECT_EQ(lines[11], std::string(10, ' ') + "\uFFFD" + std::string(69, ' '));
  EXPECT_EQ(lines[29].substr(70), "Esc       ");
  EXPECT_EQ(lines[30], "--");
  // The title starts in column 23, hence at digit 46, and its 15 characters take 30 digits. Their
  // attribute is the drawing colour, 7.
  EXPECT_EQ(lines[31].substr(46, 30), "070707000707070707070700070707");  // blanks are 00
  EXPECT_EQ(lines[31 + 11].substr(20, 2), "0a");
  EXPECT_EQ(lines[31 + 29].substr(140, 6), "0e0e0e");
  EXPECT_EQ(lines[61], "cursor 27 4");
}

}  // namespace
}  // namespace host
