/*
 * Checks the text screen routines by their effect on the cursor, the characters and the colours.
 * Each test drives the routines inside a machine program; the cursor is read while that program
 * runs, and many of the cell checks follow once it has ended. Painting and printing are separate
 * steps: printing leaves a cell's colour alone, and painting leaves its character alone.
 */
#include "console/text_screen.h"

#include <gtest/gtest.h>

#include "pc/machine.h"
#include "pc/services.h"
#include "support/machine_fixture.h"

namespace {

using namespace console;
using testing_support::MachineTest;

class TextScreenTest : public MachineTest {
 protected:
  pc::CursorPosition cursor() { return machine().bios().cursor(); }
};

TEST_F(TextScreenTest, LineBreakGoesToColumnZeroOfTheNextRow) {
  run_program([&] {
    // The $ ends the string and is not printed.
    print_at(3, 40, "\r\n$");
    EXPECT_EQ(cursor().row, 4);
    EXPECT_EQ(cursor().column, 0);
  });
}

TEST_F(TextScreenTest, PrintingWrapsAfterColumn79AndKeepsColours) {
  run_program([&] {
    set_text_mode();
    // The four cells are columns 78 and 79 of row 5 and columns 0 and 1 of row 6, just where abcd
    // will land.
    paint_attr(5, 78, 4, BrightText);
    print_at(5, 78, "abcd$");
    EXPECT_EQ(cursor().row, 6);
    EXPECT_EQ(cursor().column, 2);
  });
  EXPECT_EQ(row_text(5).substr(78), "ab");
  EXPECT_EQ(row_text(6).substr(0, 3), "cd ");
  EXPECT_EQ(attribute(6, 1), BrightText);  // text printed over painted cells takes their colour
  EXPECT_EQ(attribute(6, 2), NormalText);
}

TEST_F(TextScreenTest, BackspaceMovesLeftWithoutErasingAndStopsAtColumnZero) {
  run_program([&] {
    // The third backspace has nowhere to go, so X replaces a and the cursor ends at column 1.
    print_at(2, 0, "ab\b\b\bX$");
    EXPECT_EQ(cursor().column, 1);
  });
  EXPECT_EQ(row_text(2).substr(0, 2), "Xb");
}

TEST_F(TextScreenTest, PaintSpansRunInReadingOrder) {
  run_program([&] {
    set_text_mode();
    paint_attr(0, 0, 80, HeaderText);
    // Ten cells fill columns 70 to 79 and the other ten continue at columns 0 to 9 of row 4.
    paint_attr(3, 70, 20, BrightText);
    paint_attr(10, 10, 0, BrightText);
  });
  for (int column = 0; column < 80; ++column) {
    EXPECT_EQ(attribute(0, column), HeaderText);
    EXPECT_EQ(attribute(1, column), NormalText);
    EXPECT_EQ(attribute(3, column), column >= 70 ? BrightText : NormalText);
    EXPECT_EQ(attribute(4, column), column < 10 ? BrightText : NormalText);
  }
  EXPECT_EQ(attribute(10, 10), NormalText);
}

TEST_F(TextScreenTest, HighlightToggleIsItsOwnInverse) {
  run_program([&] {
    set_text_mode();
    print_at(9, 13, "ab$");
    paint_attr(9, 13, 2, BrightText);
    // Columns 12 to 14 cover a normal cell and bright ones; their toggled values must differ, or
    // the second toggle could not restore each.
    toggle_highlight(9, 12, 3);
    EXPECT_EQ(attribute(9, 12), 0x70);
    EXPECT_EQ(attribute(9, 13), 0x78);
    toggle_highlight(9, 12, 3);
    EXPECT_EQ(attribute(9, 12), NormalText);
    EXPECT_EQ(attribute(9, 13), BrightText);
  });
  EXPECT_EQ(character(9, 13), 'a');
}

TEST_F(TextScreenTest, ClearScreenBlanksEverythingAndHideCursorMovesBelow) {
  run_program([&] {
    print_at(7, 7, "text$");
    paint_attr(7, 7, 4, MarkText);
    clear_screen();
    EXPECT_EQ(cursor().row, 0);
    EXPECT_EQ(cursor().column, 0);
    hide_cursor();
    EXPECT_EQ(cursor().row, HiddenCursorRow);
  });
  EXPECT_EQ(row_text(7), std::string(80, ' '));
  EXPECT_EQ(attribute(7, 7), NormalText);
}

TEST_F(TextScreenTest, CountedPrintStopsAtTheCount) {
  run_program([&] {
    // An empty string only places the cursor, and the counted prints continue from there.
    print_at(15, 25, "$");
    print_counted(3, "abcdef");
    print_counted(0, "zzz");
  });
  EXPECT_EQ(row_text(15).substr(25, 4), "abc ");
}

TEST_F(TextScreenTest, RetraceWaitEndsAtTheStartOfARetrace) {
  run_program([&] {
    wait_vertical_retrace();
    // Bit 3 of the VGA status port is set during vertical retrace.
    EXPECT_NE(pc::port_in(0x3DA) & 0x08, 0);
  });
}

}  // namespace
