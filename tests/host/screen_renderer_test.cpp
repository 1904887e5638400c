/*
 * Checks the escape sequences that host's terminal drawing code returns as strings by replaying
 * them into a small fake terminal and comparing the cells that result. A ScreenRenderer remembers
 * what it drew, so the tests feed successive frames to one renderer and one terminal, which must
 * stay in step. Text screens, the message for a terminal that is too small, and graphics screens
 * shown as a mix of text and half blocks are covered in turn. The last test compares the plain
 * lines of draw_as_lines directly, without the fake terminal.
 */
#include "host/terminal/screen_renderer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "host/terminal/cp437.h"
#include "test_font.h"

namespace host {
namespace {

// Just enough of a terminal to replay what the renderer writes: cursor moves, erase display,
// SGR (kept as written), cursor visibility and UTF-8 text, without autowrap.
class FakeTerminal {
 public:
  FakeTerminal(int columns, int rows)
      : columns_(columns), cells_(static_cast<std::size_t>(columns * rows)) {}

  // Cursor, colours and cells carry over from call to call, so replaying one frame after another
  // builds up the screen as a terminal would. A failed ASSERT leaves only this function, not the
  // test that called it.
  void replay(const std::string& bytes) {
    std::size_t at = 0;
    while (at < bytes.size()) {
      if (bytes[at] == '\x1b') {
        ASSERT_EQ(bytes.at(at + 1), '[');
        // A sequence runs up to the first of the final bytes known here. For "\x1b[4;22H" the
        // parameters are "4;22", the final byte is H, and the whole sequence is passed along as
        // well for SGR.
        const std::size_t final_at = bytes.find_first_of("HJmhl", at + 2);
        ASSERT_NE(final_at, std::string::npos);
        control(bytes.substr(at + 2, final_at - at - 2), bytes[final_at],
                bytes.substr(at, final_at - at + 1));
        at = final_at + 1;
      } else {
        std::size_t length = 1;
        while (at + length < bytes.size() &&
               (static_cast<unsigned char>(bytes[at + length]) & 0xC0) == 0x80) {
          ++length;
        }
        Cell& cell = cells_.at(static_cast<std::size_t>(row_ * columns_ + column_));
        cell.text = bytes.substr(at, length);
        cell.sgr = sgr_;
        // The cursor sticks at the last column. Code that counted on wrapping would overwrite that
        // cell again and again, and the comparison would show it.
        column_ = std::min(column_ + 1, columns_ - 1);
        at += length;
      }
    }
  }

  struct Cell {
    std::string text = " ";
    // The colours are kept as the text of the last SGR sequence, so two cells are equal only if
    // they were drawn with the same sequence, not merely with the same look.
    std::string sgr = "\x1b[0m";
    bool operator==(const Cell&) const = default;
  };

  const Cell& at(int row, int column) const {
    return cells_.at(static_cast<std::size_t>(row * columns_ + column));
  }
  std::string row_text(int row) const {
    std::string text;
    for (int column = 0; column < columns_; ++column) {
      text += at(row, column).text;
    }
    return text;
  }
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return column_; }

 private:
  void control(const std::string& parameters, char final_byte, const std::string& whole) {
    switch (final_byte) {
      case 'H': {
        const std::size_t semicolon = parameters.find(';');
        // The sequence counts from 1 and the cells from 0: "4;22" becomes row 3, column 21. Both
        // numbers must be present, as stoi throws on an empty string.
        row_ = std::stoi(parameters.substr(0, semicolon)) - 1;
        column_ = std::stoi(parameters.substr(semicolon + 1)) - 1;
        break;
      }
      case 'J':
        ASSERT_EQ(parameters, "2");
        for (Cell& cell : cells_) {
          // Erasing fills the screen with the colours set at that moment, so it matters which SGR
          // sequence comes before the erase.
          cell = Cell{" ", sgr_};
        }
        break;
      case 'm':
        // Sequences are not merged: the newest stands for the whole state. That fits sequences
        // that start with the reset 0, as those in the attribute table below do.
        sgr_ = whole;
        break;
      default:
        // Only h and l get here, and only for cursor visibility: "\x1b[?25h" shows the cursor and
        // "\x1b[?25l" hides it.
        ASSERT_EQ(parameters, "?25");
        cursor_visible_ = final_byte == 'h';
        break;
    }
  }

  int columns_;
  std::vector<Cell> cells_;
  int row_ = 0;
  int column_ = 0;
  std::string sgr_ = "\x1b[0m";
  bool cursor_visible_ = true;
};

// Counts the bytes that start a UTF-8 character, one column for each. The "×" in the size message
// is two bytes but one column, so size() would centre its line wrongly.
int display_width(const std::string& text) {
  return static_cast<int>(std::count_if(text.begin(), text.end(), [](char byte) {
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
  }));
}

void put(pc::ScreenSnapshot& screen, int row, int column, std::uint8_t character,
         std::uint8_t attribute) {
  // A cell takes two bytes, the character and then its attribute. With 80 columns, row 1, column 0
  // is cell 80, at bytes 160 and 161.
  const auto cell = static_cast<std::size_t>(row * pc::TextColumns + column);
  screen.cells[cell * 2] = character;
  screen.cells[cell * 2 + 1] = attribute;
}

// Every cell different from its neighbours, so that a misplaced write shows.
pc::ScreenSnapshot busy_screen() {
  pc::ScreenSnapshot screen;
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      // The character changes by 1 along a row and by 7 down a column. The attribute may pass 255
      // and wraps in the cast: row 24, column 79 gives 261, stored as 5. Blinking attributes
      // therefore occur too.
      put(screen, row, column, static_cast<std::uint8_t>(row * 7 + column),
          static_cast<std::uint8_t>(row + column * 3));
    }
  }
  screen.cursor_row = 3;
  screen.cursor_column = 21;
  return screen;
}

void expect_shows(const FakeTerminal& terminal, const pc::ScreenSnapshot& screen) {
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * pc::TextColumns + column) * 2;
      // The expected cell is built with host's own conversion functions, so this helper checks
      // where things land and with which attribute. Whether the colours themselves are right is
      // left to the attribute table below.
      std::string text;
      append_cp437_as_utf8(text, screen.cells[cell]);
      const FakeTerminal::Cell expected{text, sgr_for_attribute(screen.cells[cell + 1])};
      ASSERT_EQ(terminal.at(row, column), expected) << "row " << row << " column " << column;
    }
  }
}

TEST(SgrForAttribute, MapsPcColoursToAnsiColours) {
  struct Case {
    std::uint8_t attribute;
    const char* sgr;
  };
  // The low four bits are the foreground, the next three the background, and the top bit is
  // blinking. PC and ANSI colours swap red and blue: 0x21 has foreground 1, blue, which is ANSI
  // 34, and background 2, green, which is 42. Foregrounds from 8 up use the 90s, so 0x8C becomes
  // 91 on 40 with a final 5 for blinking.
  const Case cases[] = {
      {0x07, "\x1b[0;37;40m"},    // light grey on black
      {0x08, "\x1b[0;90;40m"},    // dark grey
      {0x0F, "\x1b[0;97;40m"},    // bright white
      {0x0E, "\x1b[0;93;40m"},    // yellow
      {0x06, "\x1b[0;33;40m"},    // brown
      {0x70, "\x1b[0;30;47m"},    // black on light grey
      {0x78, "\x1b[0;90;47m"},    // dark grey on light grey
      {0x21, "\x1b[0;34;42m"},    // blue on green
      {0x43, "\x1b[0;36;41m"},    // cyan on red
      {0x5D, "\x1b[0;95;45m"},    // light magenta on magenta
      {0x8C, "\x1b[0;91;40;5m"},  // blinking light red
      {0x8F, "\x1b[0;97;40;5m"},  // blinking bright white
      {0xF9, "\x1b[0;94;47;5m"},  // blinking light blue on light grey
  };
  for (const Case& c : cases) {
    // Converted to int so that the attribute is printed as a hexadecimal number and not as a
    // character.
    EXPECT_EQ(sgr_for_attribute(c.attribute), c.sgr) << std::hex << int{c.attribute};
  }
}

TEST(ScreenRenderer, FirstFrameShowsEveryCellAndTheCursor) {
  FakeTerminal terminal(pc::TextColumns, pc::TextRows);
  ScreenRenderer renderer;
  const pc::ScreenSnapshot screen = busy_screen();
  terminal.replay(renderer.draw(screen));
  expect_shows(terminal, screen);
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), 3);
  EXPECT_EQ(terminal.cursor_column(), 21);
}

TEST(ScreenRenderer, LaterFramesWriteOnlyWhatChanged) {
  FakeTerminal terminal(pc::TextColumns, pc::TextRows);
  ScreenRenderer renderer;
  pc::ScreenSnapshot screen = busy_screen();
  terminal.replay(renderer.draw(screen));

  // An unchanged screen must give no bytes at all, not even a cursor move.
  EXPECT_EQ(renderer.draw(screen), "");

  // These cells sit in corners and at a row's end. Column 79 of row 0 and column 0 of row 1 follow
  // each other in memory and share an attribute, so a renderer that ran on from one to the other
  // without moving the cursor would put the C in the wrong place.
  put(screen, 0, 0, 'A', 0x0F);
  put(screen, 0, 79, 'B', 0x8F);
  put(screen, 1, 0, 'C', 0x8F);
  put(screen, 24, 79, 'D', 0x70);
  const std::string frame = renderer.draw(screen);
  terminal.replay(frame);
  expect_shows(terminal, screen);
  // A full repaint needs at least one byte for each of the 2000 cells, so this limit can hold only
  // if unchanged cells are skipped.
  EXPECT_LT(frame.size(), 150u);
}

TEST(ScreenRenderer, CursorFollowsItsRowAndHidesBelowTheScreen) {
  FakeTerminal terminal(pc::TextColumns, pc::TextRows);
  ScreenRenderer renderer;
  pc::ScreenSnapshot screen = busy_screen();
  terminal.replay(renderer.draw(screen));

  // Rows count from 0, so 25 is the first row below the screen. The cells stay the same, which
  // means that a move of the cursor alone must produce output.
  screen.cursor_row = 25;
  screen.cursor_column = 0;
  terminal.replay(renderer.draw(screen));
  EXPECT_FALSE(terminal.cursor_visible());

  screen.cursor_row = 24;
  screen.cursor_column = 79;
  terminal.replay(renderer.draw(screen));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), 24);
  EXPECT_EQ(terminal.cursor_column(), 79);

  // A change of cells while the cursor is visible puts it back where it stands.
  put(screen, 10, 10, 'x', 0x07);
  terminal.replay(renderer.draw(screen));
  EXPECT_TRUE(terminal.cursor_visible());
  EXPECT_EQ(terminal.cursor_row(), 24);
  EXPECT_EQ(terminal.cursor_column(), 79);
}

TEST(ScreenRenderer, InvalidatedRendererRepaintsOverForeignContents) {
  FakeTerminal terminal(pc::TextColumns, pc::TextRows);
  ScreenRenderer renderer;
  const pc::ScreenSnapshot screen = busy_screen();
  terminal.replay(renderer.draw(screen));
  // Draws over the screen without the renderer's knowledge. Without invalidate() the next draw
  // would find the same snapshot as before and return nothing, leaving the message in place.
  terminal.replay(draw_size_message(pc::TextColumns, pc::TextRows));
  renderer.invalidate();
  terminal.replay(renderer.draw(screen));
  expect_shows(terminal, screen);
}

// The message names the size needed, the window front end and the key that ends; it is centred,
// its paragraphs apart where there is room, and what does not fit is left out whole.
TEST(SizeMessage, NamesTheWaysOutCentredInTheTerminal) {
  const std::string ways = "Make it larger, or start Quorvel in a window with --frontend=window.";
  const std::string keys = "Until then, keys do nothing but Ctrl+F12, which ends Quorvel.";
  struct Case {
    int columns;
    int rows;
    std::vector<std::string> lines;
  };
  // Three paragraphs with blank lines between them need 5 rows at 100 columns, which just fit; at
  // 79 by 4 the blank lines go. At 40 columns the wrapped text takes 7 lines, or 9 with blanks, so
  // 8 rows drop the blanks and 6 rows drop the last paragraph whole. At 20 by 2 even the first
  // paragraph does not fit, and its first two lines are shown.
  const std::vector<Case> cases = {
      {80,
       24,
       {"Quorvel needs a terminal of at least 80 × 25; this one is 80 × 24.", "", ways, "", keys}},
      {100,
       5,
       {"Quorvel needs a terminal of at least 80 × 25; this one is 100 × 5.", "", ways, "", keys}},
      {79, 4, {"Quorvel needs a terminal of at least 80 × 25; this one is 79 × 4.", ways, keys}},
      {60,
       20,
       {"Quorvel needs a terminal of at least 80 × 25;", "this one is 60 × 20.", "",
        "Make it larger, or start Quorvel in a window with", "--frontend=window.", "",
        "Until then, keys do nothing but Ctrl+F12, which ends", "Quorvel."}},
      {40,
       9,
       {"Quorvel needs a terminal of at least", "80 × 25;", "this one is 40 × 9.", "",
        "Make it larger, or start Quorvel in a", "window with --frontend=window.", "",
        "Until then, keys do nothing but", "Ctrl+F12, which ends Quorvel."}},
      {40,
       8,
       {"Quorvel needs a terminal of at least", "80 × 25;", "this one is 40 × 8.",
        "Make it larger, or start Quorvel in a", "window with --frontend=window.",
        "Until then, keys do nothing but", "Ctrl+F12, which ends Quorvel."}},
      {40,
       6,
       {"Quorvel needs a terminal of at least", "80 × 25;", "this one is 40 × 6.",
        "Make it larger, or start Quorvel in a", "window with --frontend=window."}},
      {20, 2, {"Quorvel needs a", "terminal of at least"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.columns) + " x " + std::to_string(c.rows));
    FakeTerminal terminal(c.columns, c.rows);
    terminal.replay(draw_size_message(c.columns, c.rows));
    EXPECT_FALSE(terminal.cursor_visible());
    // A spare odd row goes below the text: 5 lines in 24 rows start at row 9, with 9 rows above
    // and 10 below.
    const int top = (c.rows - static_cast<int>(c.lines.size())) / 2;
    for (int row = 0; row < c.rows; ++row) {
      // Above the text row - top is negative and the cast makes it a huge number, so the next line
      // tests row >= top before it uses index.
      const auto index = static_cast<std::size_t>(row - top);
      const std::string line = row >= top && index < c.lines.size() ? c.lines[index] : "";
      // A spare odd column goes to the right: "Quorvel needs a" is 15 wide, so 20 columns leave 2
      // blanks before it and 3 after.
      const auto left = static_cast<std::size_t>((c.columns - display_width(line)) / 2);
      const std::string blanks_after(
          static_cast<std::size_t>(c.columns - display_width(line)) - left, ' ');
      EXPECT_EQ(terminal.row_text(row), std::string(left, ' ') + line + blanks_after)
          << "row " << row;
    }
  }
}

// The signal monitor's screen as the program draws it: labels, the dotted grid, a flat trace on
// the middle line and a red line lit at every position but the last.
pc::ScreenSnapshot monitor_screen(const pc::Font8x16& font) {
  // Labels are placed by text row and column, the lines by pixel. A text row is 16 pixels high, so
  // the source label in row 23 starts at y 368, below the red line at 344.
  auto pixels = testing::black_pixels();
  testing::draw_text(*pixels, font, 0, 23, "*** Quorvel ***", 7);
  testing::draw_text(*pixels, font, 23, 21, "Signal Source..<Enter>..", 7);
  testing::draw_text(*pixels, font, 23, 45, "CD", 15);
  testing::draw_text(*pixels, font, 24, 28, "Volume....<\x12>....28/31", 7);
  testing::draw_text(*pixels, font, 25, 28, "Filter....<F>....On", 7);
  testing::draw_text(*pixels, font, 26, 26, "Red line....<R>....On", 7);
  testing::draw_text(*pixels, font, 27, 15, "Return to MAIN MENU...<Esc>", 7);
  testing::draw_text(*pixels, font, 6, 20, "Ghost", 10);  // a trace that looks like letters
  for (int x = 79; x <= 559; x += 3) {
    for (const int y : {55, 184, 312}) {
      testing::put_pixel(*pixels, x, y, 9);
    }
  }
  // These side dots also cross row 6 (y 96 to 111), so the row that holds "Ghost" contains more
  // than letters.
  for (int y = 55; y <= 310; y += 3) {
    testing::put_pixel(*pixels, 79, y, 9);
    testing::put_pixel(*pixels, 560, y, 9);
  }
  // Comes after the grid because it paints over the grid's middle line at y 184. There x 80 and 81
  // get colour 10, while 82 lies on a dot, as (82 - 79) % 3 is 0, and gets 11.
  for (int x = 80; x < 560; ++x) {
    const bool on_dot = (x - 79) % 3 == 0;
    testing::put_pixel(*pixels, x, 184, on_dot ? 11 : 10);
    testing::put_pixel(*pixels, x, 344, x < 559 ? 12 : 0);
  }
  return testing::graphics_screen(std::move(pixels));
}

// Gives the first row that contains the text, or -1 if none does, which the Ghost check relies on.
int row_showing(const FakeTerminal& terminal, int rows, const std::string& text) {
  for (int row = 0; row < rows; ++row) {
    if (terminal.row_text(row).find(text) != std::string::npos) {
      return row;
    }
  }
  return -1;
}

TEST(GraphicsRowLayout, EveryTextRowKeepsARowAndThePictureSharesTheRest) {
  std::array<bool, pc::GraphicsTextRows> text_rows{};
  for (const int row : {0, 23, 24, 25, 26, 27}) {
    text_rows[static_cast<std::size_t>(row)] = true;
  }
  // Six of the 30 text rows hold labels, so 25 terminal rows leave 19 for the other 384 pixel
  // rows, and 100 leave 94.
  for (const int terminal_rows : {25, 30, 48, 100}) {
    const std::vector<TerminalRowSpan> spans = lay_out_graphics_rows(text_rows, terminal_rows);
    ASSERT_EQ(spans.size(), static_cast<std::size_t>(terminal_rows)) << terminal_rows;
    int next_top = 0;
    int text_seen = 0;
    for (const TerminalRowSpan& span : spans) {
      EXPECT_EQ(span.top, next_top) << terminal_rows;  // no pixel row left out or shown twice
      EXPECT_GE(span.bottom - span.top, 2);
      // A negative text_row marks a span of picture; otherwise it is the text row shown, which
      // must start on its own pixel row, 368 for row 23.
      if (span.text_row >= 0) {
        ++text_seen;
        EXPECT_EQ(span.top, span.text_row * 16);
      }
      next_top = span.bottom;
    }
    // Together with the check that each span starts where the last one ended, this shows that the
    // spans cover the full height.
    EXPECT_EQ(next_top, pc::GraphicsHeight);
    EXPECT_EQ(text_seen, 6);
  }
  // More rows of text than the terminal has: all of it as picture, the whole height.
  text_rows.fill(true);
  const std::vector<TerminalRowSpan> spans = lay_out_graphics_rows(text_rows, 25);
  ASSERT_EQ(spans.size(), 25u);
  EXPECT_TRUE(std::all_of(spans.begin(), spans.end(),
                          [](const TerminalRowSpan& span) { return span.text_row < 0; }));
  EXPECT_EQ(spans.back().bottom, pc::GraphicsHeight);
}

TEST(ScreenRenderer, GraphicsShowsTheLabelsAsTextAndTheTraceAndRedLineInTheirColours) {
  const pc::Font8x16 font = testing::distinct_font();
  const pc::ScreenSnapshot screen = monitor_screen(font);
  std::size_t picture_rows_at_25 = 0;
  // The order matters: the count from 25 rows is stored for the comparison at 50.
  for (const int rows : {25, 50}) {
    FakeTerminal terminal(pc::TextColumns, rows);
    ScreenRenderer renderer(&font);
    terminal.replay(renderer.draw(screen, rows));
    EXPECT_FALSE(terminal.cursor_visible());
    const int title = row_showing(terminal, rows, "*** Quorvel ***");
    const int source = row_showing(terminal, rows, "Signal Source..<Enter>..");
    const int back = row_showing(terminal, rows, "Return to MAIN MENU...<Esc>");
    EXPECT_EQ(title, 0);
    EXPECT_EQ(terminal.at(title, 23).sgr, sgr_for_colours(7, 0));
    EXPECT_GT(source, title);
    EXPECT_EQ(back, source + 4) << "rows 24 to 26 lie between them, one terminal row each";
    // The source name follows its label in the same row but in colour 15, so the colour has to
    // change within a row of text.
    EXPECT_EQ(terminal.at(source, 45).text, "C");
    EXPECT_EQ(terminal.at(source, 45).sgr, sgr_for_colours(15, 0));

    // The trace (x 80 to 559) and the red line, each in the terminal row that covers it.
    std::size_t picture_rows = 0;
    int trace_row = -1;
    int red_row = -1;
    for (int row = 0; row < rows; ++row) {
      // Column 30 covers x 240 to 247, where both the trace and the red line run.
      const FakeTerminal::Cell& cell = terminal.at(row, 30);
      picture_rows += cell.text == "\u2580";
      // A half block shows one colour as foreground and one as background, so light green may
      // appear as 92 in the middle of the sequence or as 102 at its end, depending on the half the
      // trace falls in. Light red is 91 or 101 likewise.
      if (cell.sgr.find(";92;") != std::string::npos || cell.sgr.ends_with(";102m")) {
        trace_row = row;
      }
      if (cell.sgr.find(";91;") != std::string::npos || cell.sgr.ends_with(";101m")) {
        red_row = row;
      }
    }
    EXPECT_GT(trace_row, title);
    EXPECT_GT(red_row, trace_row);
    EXPECT_LT(red_row, source);
    EXPECT_EQ(terminal.at(trace_row, 5).sgr, sgr_for_colours(0, 0)) << "left of the grid";
    EXPECT_EQ(row_showing(terminal, rows, "Ghost"), -1) << "text among picture is picture";
    if (rows == 25) {
      picture_rows_at_25 = picture_rows;
    } else {
      EXPECT_GT(picture_rows, picture_rows_at_25) << "a taller terminal shows the picture finer";
    }
  }
}

TEST(ScreenRenderer, GraphicsFramesWriteOnlyWhatChangedAndTextRepaintsAfterThem) {
  const pc::Font8x16 font = testing::distinct_font();
  FakeTerminal terminal(pc::TextColumns, pc::TextRows);
  ScreenRenderer renderer(&font);
  pc::ScreenSnapshot screen = monitor_screen(font);
  terminal.replay(renderer.draw(screen));
  EXPECT_EQ(renderer.draw(screen), "");

  // The snapshot holds its pixels by pointer, so the change goes into a copy and the array given
  // to the earlier draw keeps its contents.
  auto moved = std::make_shared<pc::GraphicsPixelArray>(*screen.pixels);
  testing::put_pixel(*moved, 300, 184, 0);
  testing::put_pixel(*moved, 300, 100, 10);  // one dot of the trace moved up
  screen.pixels = moved;
  const std::string frame = renderer.draw(screen);
  // The two pixels lie in different terminal rows, so two cells change. The limit leaves room for
  // little more than those cells with their moves and colours.
  EXPECT_LT(frame.size(), 80u);
  terminal.replay(frame);
  // A second renderer draws the changed screen from nothing. The terminal that got only the
  // difference must end up with the same cells, which catches a change that was skipped.
  FakeTerminal fresh(pc::TextColumns, pc::TextRows);
  ScreenRenderer fresh_renderer(&font);
  fresh.replay(fresh_renderer.draw(screen));
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      ASSERT_EQ(terminal.at(row, column), fresh.at(row, column)) << row << ' ' << column;
    }
  }

  const pc::ScreenSnapshot text = busy_screen();
  // The same renderer goes from graphics to text, and every cell is compared, so no part of the
  // picture may remain.
  terminal.replay(renderer.draw(text));
  expect_shows(terminal, text);
}

}  // namespace
}  // namespace host

// The last screen, written as lines where the terminal's cursor is: colours as on the PC, no
// blanks at the ends of lines or below the last line that shows something.
TEST(DrawAsLines, KeepsTextAndColoursAndDropsTrailingBlanks) {
  // Starts with spaces in attribute 0x07 in every cell, so only what is written below counts as
  // text.
  pc::ScreenSnapshot screen;
  for (std::size_t cell = 0; cell < pc::TextCells; ++cell) {
    screen.cells[2 * cell] = ' ';
    screen.cells[2 * cell + 1] = 0x07;
  }
  const auto put = [&](int row, int column, std::string_view text, std::uint8_t attribute) {
    for (std::size_t i = 0; i < text.size(); ++i) {
      // The index runs on from the first cell, so a text must end within its row or it would
      // continue at the start of the next.
      const std::size_t cell = static_cast<std::size_t>(row * pc::TextColumns + column) + i;
      screen.cells[2 * cell] = static_cast<std::uint8_t>(text[i]);
      screen.cells[2 * cell + 1] = attribute;
    }
  };
  put(0, 2, "Quorvel", 0x07);
  put(2, 0, "*** Failed", 0x0F);
  screen.cells[2 * (2 * pc::TextColumns + 79)] = 0;  // a NUL cell at the end is blank too
  // The two blanks before "Quorvel" stay because text follows them. The empty row 1 still gives a
  // line, with only a reset, since row 2 shows something; rows 3 to 24 give none. Each line resets
  // the colours before its line end, so they do not carry over into what is printed next.
  EXPECT_EQ(host::draw_as_lines(screen), host::sgr_for_attribute(0x07) + "  Quorvel\x1b[0m\r\n" +
                                             "\x1b[0m\r\n" + host::sgr_for_attribute(0x0F) +
                                             "*** Failed\x1b[0m\r\n");
}
