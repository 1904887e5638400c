// TEST PERFORMANCE from the main menu, with and without MMX.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/shell_scenario.h"

namespace {

using shell_testing::EnterKey;
using shell_testing::UpKey;

// Walks from the main menu to the performance screen and back, keeping copies of what was shown.
// Derived fixtures change the configuration in their constructors, before run_test() starts.
class PerformanceScreenTest : public shell_testing::ShellScenario {
 protected:
  // The rows of the performance screen, in UTF-8, and the attributes of rows 7 to 24.
  void run_test() {
    // Two steps up reach the entry by way of EXIT, so the path depends on the order of the menu.
    press(UpKey);  // EXIT
    press(UpKey);  // TEST PERFORMANCE
    press(EnterKey);
    // The copy has to be taken before the next key press, since that key leaves the screen.
    then([&] {
      for (int row = 0; row < 25; ++row) {
        rows.push_back(screen_row(row));
        attributes.push_back(attribute_codes(row));
      }
    });
    press(UpKey);  // any key ends it
    // Row 4 is read after the key, so it holds the main menu's title if the program really
    // returned there.
    then([&] { menu_title = screen_row(4); });
    run_to_exit();
    ASSERT_EQ(rows.size(), 25U);
  }
  std::vector<std::string> rows;
  std::vector<std::string> attributes;
  std::string menu_title;
};

// The index is the screen row. Rows 10, 12 and 14 hold figures and are left empty here only to
// keep the later rows in step; the other empty entries are compared as blank rows.
const std::vector<std::string> FixedRows{
    "                       *** Quorvel ***                                      v2.2",
    "",
    "",
    "                             PERFORMANCE (average)",
    "",
    "",
    "           ┌──────────────┬───────┬───────────┬──────────┬───────────┐",
    "           │              │Pentium│Pentium MMX│AMD K6 MMX│   This    │",
    "           │   Comparison │133 Mhz│  200 Mhz  │ 266 Mhz  │ Computer  │",
    "           ├──────────────┼───────┼───────────┼──────────┼───────────┤",
    "",  // one pattern: the figure
    "           ├──────────────┼───────┼───────────┼──────────┼───────────┤",
    "",  // two patterns
    "           ├──────────────┼───────┼───────────┼──────────┼───────────┤",
    "",  // three patterns
    "           └──────────────┴───────┴───────────┴──────────┴───────────┘",
    "",
    "           The test shows real computers performance in % of needed.",
    "         Minimally acceptable performance is considered as 100%. When the",
    "         performance value is < 100 %  comparison results will be false.",
    "           The productivity can considerably be reduced by any active",
    "         application, therefore it is so important to close applications",
    "         and disable screen saver before the comparison start.",
    "",
    "                                 Press any key",
};

void expect_fixed_rows(const std::vector<std::string>& rows) {
  for (std::size_t row = 0; row < FixedRows.size(); ++row) {
    if (row == 10 || row == 12 || row == 14) {
      continue;
    }
    EXPECT_EQ(rows[row], FixedRows[row]) << "row " << row;
  }
}

// A figure row up to the This Computer column, and what that column holds.
std::string figure_row_start(const std::string& row) {
  // The border character takes three bytes in UTF-8, so the closing one starts at size() - 3.
  // Searching back from size() - 4 skips it and finds the border to the left of the last column.
  return row.substr(0, row.rfind("│", row.size() - 4));
}

TEST_F(PerformanceScreenTest, WithMmxEveryRowHasAFigure) {
  run_test();
  expect_fixed_rows(rows);
  EXPECT_EQ(figure_row_start(rows[10]),
            "           │   One pattern│ 106 % │   218 %   │   272 %  ");
  EXPECT_EQ(figure_row_start(rows[12]),
            "           │  Two patterns│ ----- │   113 %   │   160 %  ");
  EXPECT_EQ(figure_row_start(rows[14]),
            "           │Three patterns│ ----- │    77 %   │   111 %  ");
  // Virtual time stands still while the kernels run: the figure is the largest shown.
  for (const int row : {10, 12, 14}) {
    // Both borders are part of the search, so the figure has to fill the 11 cells between them
    // exactly, blanks included.
    EXPECT_NE(rows[static_cast<std::size_t>(row)].find("│   9999%   │"), std::string::npos)
        << rows[static_cast<std::size_t>(row)];
  }
  // Counted from column 11: 47 cells cover columns 11 to 57, and the 11 bright ones cover 58 to
  // 68, the inside of the last column. Its right border at column 69 is left out.
  const std::string bright_column = std::string(47, '.') + std::string(11, 'B');
  for (const int row : {7, 8, 10, 12, 14}) {
    EXPECT_EQ(attributes[static_cast<std::size_t>(row)].substr(11, 58), bright_column)
        << "row " << row;
  }
  EXPECT_EQ(attributes[24].substr(33, 13), std::string(13, 'B'));
  EXPECT_EQ(attributes[0], std::string(80, 'd'));
  EXPECT_EQ(menu_title, "                             M A I N      M E N U");
}

class PerformanceScreenWithoutMmxTest : public PerformanceScreenTest {
 protected:
  // The base constructors have run by now and the machine has not been started, so the run sees a
  // processor without MMX.
  PerformanceScreenWithoutMmxTest() { config.cpu.mmx = false; }
};

TEST_F(PerformanceScreenWithoutMmxTest, TwoAndThreePatternsAskForMmx) {
  run_test();
  expect_fixed_rows(rows);
  EXPECT_NE(rows[10].find("│   9999%   │"), std::string::npos) << rows[10];
  // The message is 11 characters long and fills the column from border to border. One pattern
  // still gets a figure without MMX.
  EXPECT_NE(rows[12].find("│MMX request│"), std::string::npos) << rows[12];
  EXPECT_NE(rows[14].find("│MMX request│"), std::string::npos) << rows[14];
}

}  // namespace
