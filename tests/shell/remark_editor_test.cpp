/*
 * Checks the remark editor at two levels: a table feeds single key words to the classifier, and
 * scripted scenarios type into the running program. In a scenario the key and check calls merely
 * put events on the machine's clock; the program runs when run_to_exit is called. Lambdas given to
 * then therefore execute during that call, between the keystrokes they were placed among. The
 * order of the calls in a test is thus the order of events on the machine.
 */
#include "shell/remark_editor.h"

#include <gtest/gtest.h>

#include <string>

#include "state/app_state.h"
#include "support/shell_scenario.h"

namespace {

using namespace shell_testing;
using shell::classify_remark_key;
using shell::RemarkKey;

// Puts the scan code in the high byte and the character in the low byte, so key_word(0x1E, 'a') is
// 0x1E61.
std::uint16_t key_word(std::uint8_t scan_code, std::uint8_t character) {
  return static_cast<std::uint16_t>(scan_code << 8 | character);
}

// The length is that of the remark before the key: a space is taken at 14 and refused at 15. Rows
// that share a character but not a scan code, such as 0x0E08 and 0x2308, show that both bytes
// decide.
TEST(RemarkKeyTest, EachKindOfKeystroke) {
  const struct {
    std::uint16_t key;
    std::uint8_t length;
    RemarkKey expected;
    const char* what;
  } cases[] = {
      {key_word(0x1E, 'a'), 0, RemarkKey::Typed, "a letter"},
      {key_word(0x39, ' '), 14, RemarkKey::Typed, "the 15th character"},
      {key_word(0x1E, 'a'), 15, RemarkKey::Ignored, "a 16th character"},
      {key_word(0x0E, 127), 3, RemarkKey::Typed, "Ctrl+Backspace: 127 is a character"},
      {key_word(0x0E, 127), 15, RemarkKey::Ignored, "127 at 15 is not an erase either"},
      {key_word(0x00, 128), 3, RemarkKey::Ignored, "128"},
      {key_word(0x00, 0xE9), 3, RemarkKey::Ignored, "a national letter"},
      {key_word(0x00, 0xFF), 3, RemarkKey::Ignored, "255"},
      {key_word(0x0E, 8), 3, RemarkKey::Erased, "Backspace"},
      {key_word(0x0E, 8), 1, RemarkKey::Erased, "Backspace of the last character"},
      {key_word(0x0E, 8), 0, RemarkKey::Ignored, "Backspace at 0"},
      {key_word(0x23, 8), 3, RemarkKey::Ignored, "Ctrl+H is not the Backspace key"},
      {key_word(0x1C, 13), 3, RemarkKey::Done, "Enter"},
      {key_word(0x1C, 13), 0, RemarkKey::Done, "Enter on an empty remark"},
      {key_word(0x32, 13), 3, RemarkKey::Ignored, "Ctrl+M is not the Enter key"},
      {key_word(0x1C, 10), 3, RemarkKey::Ignored, "Ctrl+Enter"},
      {key_word(0x01, 27), 3, RemarkKey::Ignored, "Esc"},
      {key_word(0x0F, 9), 3, RemarkKey::Ignored, "Tab"},
      {key_word(0x3B, 0), 3, RemarkKey::Ignored, "F1"},
      {key_word(0x0E, 0), 3, RemarkKey::Ignored, "an extended key with the Backspace scan code"},
      {key_word(0x4B, 0), 3, RemarkKey::Ignored, "Left"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(classify_remark_key(c.key, c.length), c.expected) << c.what;
  }
}

// On the menu with no patterns: remark 1 is cell 7, two steps down from the top.
class RemarkEditorTest : public ShellScenario {
 protected:
  // Counts its steps from the top cell, so it has to come before any other key of the scenario.
  void edit_first_remark() {
    press(DownKey);
    press(DownKey);
    press(EnterKey);
  }
  // Reads just the first length characters, as the rest of the array is not part of the remark. k
  // counts from 0, so remark 3 is remark(2).
  std::string remark(int k) {
    const state::Remark& r = state::app().menu.remarks[static_cast<std::size_t>(k)];
    return std::string(r.text.data(), r.length);
  }
  // The record, the cell on the screen and the cursor just after the text.
  void expect_remark(const std::string& text) {
    // The text is captured by value because the check runs long after this call has returned.
    then([this, text] {
      EXPECT_EQ(remark(0), text);
      // The cell is 15 wide and padded with spaces. The text must not be longer than 15, or the
      // unsigned subtraction would wrap.
      EXPECT_EQ(cells(15, 25, 15), text + std::string(15 - text.size(), ' '));
      const pc::ScreenSnapshot screen = published_screen();
      EXPECT_EQ(screen.cursor_row, 15);
      // The text starts at column 25, so "ac" leaves the cursor at 27 and a full remark at 40, one
      // past the cell.
      EXPECT_EQ(screen.cursor_column, 25 + text.size());
    });
  }
};

TEST_F(RemarkEditorTest, FifteenCharactersAtMost) {
  edit_first_remark();
  expect_remark("Pattern-1");
  // "Pattern-1" has nine characters, so these six fill the remark to exactly 15 and the "g" that
  // follows has no room.
  type("abcdef");
  expect_remark("Pattern-1abcdef");
  type("g");
  expect_remark("Pattern-1abcdef");
  press(EnterKey);
  then([this] {
    EXPECT_EQ(remark(0), "Pattern-1abcdef");
    // Rows count from 0, so 25 is just below a 25-row screen and the cursor is out of view.
    EXPECT_EQ(published_screen().cursor_row, 25);
    EXPECT_EQ(state::app().menu.menu_cursor, 7);
  });
  press(DownKey);  // back in the menu's key loop, the menu not redrawn
  then([this] {
    EXPECT_EQ(state::app().menu.menu_cursor, 11);
    EXPECT_EQ(cells(15, 25, 15), "Pattern-1abcdef");
  });
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

TEST_F(RemarkEditorTest, BackspaceStopsAtTheStartOfTheCellAndReplacesTheLastCharacter) {
  edit_first_remark();
  for (int i = 0; i < 10; ++i) {
    press(BackspaceKey);  // nine characters, then one at length 0
  }
  expect_remark("");
  // 0xB3 is the vertical line of code page 437. Columns 21 to 24 end right before the text, where
  // an erase that went too far would show.
  then([this] { EXPECT_EQ(cells(15, 21, 4), "\xB3   "); });  // the box to the left is intact
  type("ab");
  press(BackspaceKey);
  type("c");
  expect_remark("ac");
  press(EnterKey);
  run_to_exit();
}

TEST_F(RemarkEditorTest, CtrlBackspaceStoresCharacter127) {
  edit_first_remark();
  // This adds a tenth character where plain Backspace would have left eight.
  press_with_ctrl(BackspaceKey);
  expect_remark("Pattern-1\x7F");
  press(EnterKey);
  run_to_exit();
}

TEST_F(RemarkEditorTest, EscIsIgnoredAndOnlyEnterEnds) {
  edit_first_remark();
  press(EscKey);
  press(DownKey);
  press(F1Key);
  type("z");
  expect_remark("Pattern-1z");
  then([] { EXPECT_EQ(state::app().menu.menu_cursor, 7); });
  press(EnterKey);
  // The same key that the editor ignored now moves the menu to cell 15, which shows that Enter
  // gave control back.
  press(EscKey);  // now the menu's Esc
  then([] { EXPECT_EQ(state::app().menu.menu_cursor, 15); });
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

TEST_F(RemarkEditorTest, TypedInTheHighlightAndKeptEmptyAcrossARedraw) {
  edit_first_remark();
  for (int i = 0; i < 9; ++i) {
    press(BackspaceKey);
  }
  // The character goes into an emptied cell, so the check sees an attribute written by typing as
  // well as those left by erasing.
  type("q");
  then([this] {
    EXPECT_EQ(attribute_codes(15).substr(25, 15), std::string(15, 'h'));  // highlight kept
  });
  press(BackspaceKey);
  press(EnterKey);
  // A Yes/No cell redraws the whole menu: the empty remark shows as nothing.
  press(DownKey);
  press(EnterKey);
  then([this] {
    EXPECT_EQ(cells(15, 25, 15), std::string(15, ' '));
    // The neighbouring remark must still be drawn, so the blank cell is not just a blank row.
    EXPECT_EQ(cells(15, 41, 9), "Pattern-2");
    EXPECT_EQ(remark(0), "");
  });
  run_to_exit();
}

TEST_F(RemarkEditorTest, EditingAnotherRemarkStartsInItsOwnCell) {
  press(DownKey);
  press(DownKey);
  // Two steps right lead from cell 7 to cell 9, whose text starts at column 57.
  press(RightKey);
  press(RightKey);  // remark 3
  press(EnterKey);
  press(BackspaceKey);
  type("x");
  press(EnterKey);
  then([this] {
    EXPECT_EQ(cells(15, 57, 15), "Pattern-x      ");
    EXPECT_EQ(remark(2), "Pattern-x");
    // An editor that always wrote to the first record would pass the screen check above but fail
    // here.
    EXPECT_EQ(remark(0), "Pattern-1");
  });
  run_to_exit();
}

}  // namespace
