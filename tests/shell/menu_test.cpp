/*
 * Drives the main menu by keys and checks the drawn screen, the highlighted cell and the selection
 * kept in state::app().menu. Tests line up keys with press() and checks with then(), in the order
 * they are to happen, and finish with run_to_exit(). Moves are tested against a table,
 * expected_move(), and path() searches the same table for the keys that lead to a cell, so menu
 * and table have to agree at every step of a walk. The cells are numbered 0 to 15, from the signal
 * source down to EXIT.
 */
#include <gtest/gtest.h>

#include <array>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "state/app_state.h"
#include "support/shell_scenario.h"

namespace {

using namespace shell_testing;

class MenuTest : public ShellScenario {
 protected:
  std::uint16_t cursor() { return state::app().menu.menu_cursor; }

  // After the last key: the highlight is on `cell` alone and the cursor names it.
  void expect_highlight(std::uint16_t cell, const std::string& context = "") {
    // `cell` and `context` are captured by value, so the check does not depend on arguments that
    // may be gone when it runs. Comparing the whole list of highlighted cells also catches an old
    // highlight that was not taken away.
    then([this, cell, context] {
      EXPECT_EQ(cursor(), cell) << context;
      EXPECT_EQ(highlighted_cells(), std::vector<std::uint16_t>{cell}) << context;
    });
  }
};

std::string columns(int column, const std::string& text) {
  return std::string(static_cast<std::size_t>(column), ' ') + text;
}

// The menu as the program draws it at its first start, with no pattern files.
const std::array<std::string, 25> FirstMenuRows = {
    columns(23, "*** Quorvel ***") + std::string(38, ' ') + "v2.2",
    "",
    "",
    "",
    columns(29, "M A I N      M E N U"),
    columns(29, "────────────────────"),
    "",
    "",
    columns(12, "┌───────────────┐"),
    columns(12, "│ SIGNAL SOURCE:│ /CD/,  Vol.28"),
    columns(12, "├────────┬──────┘"),
    columns(12, "│ RECORD:│   Pattern-1      │Pattern-2      │Pattern-3"),
    columns(12, "├──────┬─┘   ───────────────┼───────────────┼───────────────"),
    columns(12, "│ PLAY:│     Pattern-1      │Pattern-2      │Pattern-3"),
    columns(12, "├──────┴─┐   ───────────────┼───────────────┼───────────────"),
    columns(12, "│ REMARK:│   Pattern-1      │Pattern-2      │Pattern-3"),
    columns(12, "├────────┴───┐  ────────────┼───────────────┼───────────────"),
    columns(12, "│ COMPARISON:│    No        │     No        │     No"),
    columns(12, "├────────────┴─────┐"),
    columns(12, "│ TEST PERFORMANCE │"),
    columns(12, "├──────┬───────────┘"),
    columns(12, "│ EXIT │"),
    columns(12, "└──────┘"),
    "",
    "",
};

// A row of attribute letters (see attribute_codes) from runs: each starts at its column and
// lasts to the next.
std::string runs(std::initializer_list<std::pair<int, char>> starts) {
  // Columns before the first start stay '.', and the last run goes on to column 79. The starts
  // have to rise: {29, 'B'}, {49, '.'} gives 'B' in columns 29 to 48, the 20 columns of the menu
  // title.
  std::string codes(80, '.');
  const std::vector<std::pair<int, char>> list(starts);
  for (std::size_t i = 0; i < list.size(); ++i) {
    const int end = i + 1 < list.size() ? list[i + 1].first : 80;
    for (int c = list[i].first; c < end; ++c) {
      codes[static_cast<std::size_t>(c)] = list[i].second;
    }
  }
  return codes;
}

std::array<std::string, 25> first_menu_attributes() {
  std::array<std::string, 25> rows;
  rows.fill(std::string(80, '.'));
  rows[0] = std::string(80, 'd');
  rows[4] = runs({{0, '.'}, {29, 'B'}, {49, '.'}});
  rows[5] = rows[4];
  rows[9] = runs({{0, '.'}, {13, 'h'}, {28, '.'}, {29, 'B'}, {56, '.'}});  // cell 0 highlighted
  return rows;
}

TEST_F(MenuTest, FirstMenuIsDrawnExactly) {
  enter_menu_at(0.5);
  then([this] {
    const std::array<std::string, 25> attributes = first_menu_attributes();
    for (int row = 0; row < 25; ++row) {
      EXPECT_EQ(screen_row(row), FirstMenuRows[static_cast<std::size_t>(row)]) << "row " << row;
      EXPECT_EQ(attribute_codes(row), attributes[static_cast<std::size_t>(row)]) << "row " << row;
    }
    EXPECT_EQ(published_screen().cursor_row, 25);  // hidden
    EXPECT_EQ(state::app().menu.patterns_present, 0);
    EXPECT_EQ(state::app().menu.comparison_mask, 0);  // absent patterns are not selected
  });
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

TEST_F(MenuTest, PresentPatternsAreBrightAndSelected) {
  make_pattern_file(1);
  make_pattern_file(3);
  press(DownKey);
  then([this] {
    // On this row the labels start at columns 25, 41 and 57. Only the nine columns of a present
    // pattern's label are bright, 25 to 33 and 57 to 65; pattern 2 stays plain.
    EXPECT_EQ(attribute_codes(13), runs({{0, '.'}, {25, 'B'}, {34, '.'}, {57, 'B'}, {66, '.'}}));
    // Cell 1 is highlighted now: its bright label turns dark grey on grey.
    EXPECT_EQ(attribute_codes(11),
              runs({{0, '.'}, {25, 'H'}, {34, 'h'}, {40, '.'}, {57, 'B'}, {66, '.'}}));
    EXPECT_EQ(attribute_codes(15), runs({{0, '.'}, {25, 'B'}, {40, '.'}, {57, 'B'}, {72, '.'}}));
    EXPECT_EQ(screen_row(17), columns(12, "│ COMPARISON:│    Yes       │     No        │     Yes"));
    EXPECT_EQ(attribute_codes(17), runs({{0, '.'}, {30, 'B'}, {33, '.'}, {62, 'B'}, {65, '.'}}));
    EXPECT_EQ(state::app().menu.patterns_present, 0b101);
    EXPECT_EQ(state::app().menu.comparison_mask, 0b101);
  });
  run_to_exit();
}

// The order matters: a Move is the index into MoveKeys, MoveNames and the targets in
// expected_move().
enum Move { Up, Down, Left, Right };
constexpr std::uint8_t MoveKeys[4] = {UpKey, DownKey, LeftKey, RightKey};
constexpr const char* MoveNames[4] = {"Up", "Down", "Left", "Right"};

// The navigation table, with P1 to P3 the present patterns.
int expected_move(int cell, Move move, bool p1, bool p2, bool p3) {
  // Cells 1 to 3 are RECORD, 4 to 6 PLAY, 7 to 9 REMARK, 10 COMPARISON with its Yes/No cells 11 to
  // 13, 14 TEST PERFORMANCE and 15 EXIT. The targets are given in the order of Move.
  const auto by_move = [move](int up, int down, int left, int right) {
    const int targets[4] = {up, down, left, right};
    return targets[move];
  };
  // A table of every cell's moves.
  // clang-format off
  switch (cell) {
    case 0: return by_move(15, 1, 0, 0);
    case 1: return by_move(0, p1 ? 4 : 7, 3, 2);
    case 2: return by_move(0, p2 ? 5 : 8, 1, 3);
    case 3: return by_move(0, p3 ? 6 : 9, 2, 1);
    // Sideways moves in the PLAY row go round and pass over absent patterns: from 4, with patterns
    // 1 and 3 present, Left and Right both lead to 6, and with pattern 1 alone both stay on 4.
    case 4: return by_move(1, 7, p3 ? 6 : p2 ? 5 : 4, p2 ? 5 : p3 ? 6 : 4);
    case 5: return by_move(2, 8, p1 ? 4 : p3 ? 6 : 5, p3 ? 6 : p1 ? 4 : 5);
    case 6: return by_move(3, 9, p2 ? 5 : p1 ? 4 : 6, p1 ? 4 : p2 ? 5 : 6);
    case 7: return by_move(p1 ? 4 : 1, 11, 9, 8);
    case 8: return by_move(p2 ? 5 : 2, 12, 7, 9);
    case 9: return by_move(p3 ? 6 : 3, 13, 8, 7);
    // Down from the REMARK cells leads to 11, 12 or 13, so 10 is entered only by Left from 11,
    // Right from 13 or Up from 14.
    case 10: return by_move(7, 14, 13, 11);
    case 11: return by_move(7, 14, 10, 12);
    case 12: return by_move(8, 14, 11, 13);
    case 13: return by_move(9, 14, 12, 10);
    case 14: return by_move(10, 15, 14, 14);
    default: return by_move(14, 0, 15, 15);
  }
  // clang-format on
}

// Shortest key path between two cells by the expected table.
std::vector<Move> path(int from, int to, bool p1, bool p2, bool p3) {
  // Breadth-first search: cells leave the queue in order of distance, so the first path found to a
  // cell is a shortest one and is not replaced. With `from` equal to `to` the path is empty.
  std::map<int, std::vector<Move>> reached{{from, {}}};
  std::deque<int> queue{from};
  while (!queue.empty()) {
    const int cell = queue.front();
    queue.pop_front();
    if (cell == to) {
      return reached[cell];
    }
    for (const Move move : {Up, Down, Left, Right}) {
      const int next = expected_move(cell, move, p1, p2, p3);
      if (!reached.contains(next)) {
        reached[next] = reached[cell];
        reached[next].push_back(move);
        queue.push_back(next);
      }
    }
  }
  // Also empty when `to` cannot be reached, as with the PLAY cell of an absent pattern. Callers
  // have to leave such cells out, or the result reads as being there already.
  return {};
}

// Every combination of present patterns, every cell a move can reach and every arrow key: the
// menu walks to the cell and takes the key, and every step lands where the table says.
class NavigationTest : public MenuTest, public ::testing::WithParamInterface<int> {};

TEST_P(NavigationTest, EveryMoveFromEveryReachableCell) {
  const int present = GetParam();
  const bool p1 = (present & 1) != 0;
  const bool p2 = (present & 2) != 0;
  const bool p3 = (present & 4) != 0;
  for (int pattern = 1; pattern <= 3; ++pattern) {
    if ((present & (1 << (pattern - 1))) != 0) {
      make_pattern_file(pattern);
    }
  }
  // One run covers the whole table: `at` is where the menu should be now, and each path starts
  // there instead of at cell 0.
  int at = 0;
  int moves_checked = 0;
  for (int cell = 0; cell < 16; ++cell) {
    const bool play_cell = cell >= 4 && cell <= 6;
    if (play_cell && (present & (1 << (cell - 4))) == 0) {
      continue;  // never entered by a move
    }
    for (const Move move : {Up, Down, Left, Right}) {
      for (const Move step : path(at, cell, p1, p2, p3)) {
        press(MoveKeys[step]);
        at = expected_move(at, step, p1, p2, p3);
        expect_highlight(static_cast<std::uint16_t>(at), "on the way");
      }
      press(MoveKeys[move]);
      at = expected_move(cell, move, p1, p2, p3);
      expect_highlight(static_cast<std::uint16_t>(at),
                       std::string(MoveNames[move]) + " from " + std::to_string(cell));
      ++moves_checked;
    }
  }
  // With no patterns 16 - 3 = 13 cells are tried with four keys each, 52 moves; with all three
  // patterns it is 64.
  EXPECT_GE(moves_checked, 13 * 4);
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

// The values are 0 to 7, the end being left out. Bit 0 is pattern 1, so 5 means patterns 1 and 3.
INSTANTIATE_TEST_SUITE_P(PresentPatterns, NavigationTest, ::testing::Range(0, 8));

TEST_F(MenuTest, EscFromAnyCellGoesToExitWithoutExiting) {
  make_pattern_file(2);
  for (int cell = 0; cell < 16; ++cell) {
    if (cell == 4 || cell == 6) {
      continue;  // PLAY of absent patterns
    }
    // Each round starts at cell 0, where Down from EXIT has led. The flags have to match the one
    // pattern file made above.
    for (const Move step : path(0, cell, false, true, false)) {
      press(MoveKeys[step]);
    }
    press(EscKey);
    expect_highlight(15, "Esc from " + std::to_string(cell));
    press(DownKey);  // from EXIT back to the top
    expect_highlight(0);
  }
  then([this] { EXPECT_EQ(screen_row(4), columns(29, "M A I N      M E N U")); });
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

TEST_F(MenuTest, OtherKeysAreIgnored) {
  press(F1Key);  // extended, not an arrow
  press(HomeKey);
  press(SpaceKey);  // characters other than Esc and Enter
  type("x1");
  press(BackspaceKey);
  expect_highlight(0);
  then([this] { EXPECT_EQ(screen_row(9), FirstMenuRows[9]); });
  run_to_exit();
}

TEST_F(MenuTest, OnlyTheFirstOfTwoQuickKeysActs) {
  // With no patterns a second Down would go on from 1 to 7, and a Down taken after Esc would go
  // from 15 to 0.
  press_together(DownKey, DownKey);
  expect_highlight(1);
  press_together(EscKey, DownKey);
  expect_highlight(15);
  run_to_exit();
}

// The Yes/No cells flip the pattern's selection and redraw the menu; an absent pattern stays
// "No ".
TEST_F(MenuTest, YesNoCellsFlipTheSelectionOfPresentPatterns) {
  make_pattern_file(1);
  for (const std::uint8_t key : {DownKey, DownKey, DownKey, DownKey}) {
    press(key);  // 1, 4, 7, 11 (pattern 1's Yes/No)
  }
  expect_highlight(11);
  press(EnterKey);
  expect_highlight(11, "after the redraw");
  then([this] {
    EXPECT_EQ(screen_row(17), columns(12, "│ COMPARISON:│    No        │     No        │     No"));
    // The highlight is three columns wide, 30 to 32, to fit "Yes", so it takes in the blank after
    // "No".
    EXPECT_EQ(attribute_codes(17), runs({{0, '.'}, {30, 'h'}, {33, '.'}}));
    EXPECT_EQ(state::app().menu.comparison_mask, 0);
  });
  press(EnterKey);
  then([this] {
    EXPECT_EQ(screen_row(17), columns(12, "│ COMPARISON:│    Yes       │     No        │     No"));
    EXPECT_EQ(attribute_codes(17), runs({{0, '.'}, {30, 'H'}, {33, '.'}}));
    EXPECT_EQ(state::app().menu.comparison_mask, 1);
  });
  // A Yes/No cell can be entered even when its pattern is absent, unlike a PLAY cell.
  press(RightKey);  // pattern 2: absent
  press(EnterKey);
  expect_highlight(12);
  then([this] {
    EXPECT_EQ(screen_row(17), columns(12, "│ COMPARISON:│    Yes       │     No        │     No"));
    EXPECT_EQ(state::app().menu.comparison_mask, 1);
  });
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

TEST_F(MenuTest, ComparisonWithNothingSelectedChangesNothing) {
  make_pattern_file(3);
  for (const std::uint8_t key : {UpKey, UpKey, UpKey, LeftKey, EnterKey}) {
    press(key);  // 15, 14, 10, 13 (pattern 3's Yes/No): deselect it
  }
  press(LeftKey);
  press(LeftKey);
  press(LeftKey);
  expect_highlight(10);
  // Filled by one check and read by a later one, so it is declared outside both and has to last
  // until run_to_exit() returns.
  std::vector<std::string> before;
  then([this, &before] {
    for (int row = 0; row < 25; ++row) {
      before.push_back(screen_row(row) + "|" + attribute_codes(row));
    }
    EXPECT_EQ(state::app().menu.comparison_mask, 0);
  });
  press(EnterKey);
  then([this, &before] {
    for (int row = 0; row < 25; ++row) {
      EXPECT_EQ(screen_row(row) + "|" + attribute_codes(row), before[static_cast<std::size_t>(row)])
          << "row " << row;
    }
  });
  expect_highlight(10);
  press(DownKey);  // the key loop goes on
  expect_highlight(14);
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

}  // namespace
