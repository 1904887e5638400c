/*
 * Draws the comparison screen inside a machine run, then reads characters and colour attributes
 * back and compares them by row and column. Both tests go through draw(), which clears the screen,
 * lets the test change the application state and only then draws, so the drawing sees the changes.
 * The checks pin the layout: field values begin at column 39, and the pattern boxes start at rows
 * 13, 17 and 21.
 */
#include "live/comparison_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "console/text_screen.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class ComparisonScreenTest : public MachineTest {
 protected:
  ComparisonScreenTest() { config.start_time = pc::CivilTime{1999, 3, 7, 9, 5, 0, 0}; }
  void draw() {
    run_program([&] {
      console::clear_screen();
      adjust();
      live::draw_comparison_screen();
    });
  }
  // Runs between clearing and drawing. A test replaces it before calling draw(); the empty default
  // leaves the starting state as it is.
  std::function<void()> adjust = [] {};
};

// Code page 437 as the screen reads back: box characters are single bytes.
std::string line(std::initializer_list<std::pair<char, int>> runs) {
  std::string text;
  for (const auto& [c, n] : runs) {
    text.append(static_cast<std::size_t>(n), c);
  }
  return text;
}

TEST_F(ComparisonScreenTest, FieldsStandWhereTheKeysAndTheLoopRewriteThem) {
  draw();
  const std::string blank80(80, ' ');
  EXPECT_EQ(row_text(2), std::string(24, ' ') + "Signal Source: CD        " + std::string(31, ' '));
  EXPECT_EQ(row_text(3), std::string(24, ' ') + "Sampling rate: 6144 Hz" + std::string(34, ' '));
  EXPECT_EQ(row_text(5).substr(31, 20), "Volume: 28/31....<\x12>");
  EXPECT_EQ(row_text(6).substr(16, 35), "Recording check files: No ......<C>");
  EXPECT_EQ(row_text(7).substr(17, 44), "Comparison threshold: 27.......<PgUp>,<PgDn>");
  EXPECT_EQ(row_text(9).substr(32, 26), "Start:  9:05    7 Mar 1999");
  EXPECT_EQ(row_text(10).substr(30, 28), "Current:  9:05    7 Mar 1999");
  EXPECT_EQ(row_text(11).substr(26, 18), "Performance:     %");
  // The runs add up to the full 80 columns, 3 + 9 + 13 + 17 + 35 + 1 + 2, which puts the counter's
  // three cells at columns 39 to 41.
  EXPECT_EQ(row_text(13), line({{' ', 1}, {'\xDA', 1}, {'\xC4', 1}})
                              .append("Pattern-1")
                              .append(line({{'\xC4', 13}}))
                              .append("Coincidences:\xC4  0")
                              .append(line({{'\xC4', 35}, {'\xBF', 1}, {' ', 2}})));
  EXPECT_EQ(row_text(14), line({{' ', 1}, {'\xB3', 1}, {' ', 75}, {'\xB3', 1}, {' ', 2}}));
  EXPECT_EQ(row_text(15), line({{' ', 1}, {'\xC0', 1}, {'\xC4', 75}, {'\xD9', 1}, {' ', 2}}));
  EXPECT_EQ(row_text(24).substr(31, 13), "Return: <Esc>");
  EXPECT_EQ(row_text(12), blank80);
  // Colours: values bright, key names yellow, labels grey.
  EXPECT_EQ(attribute(5, 39), 0x0F);
  EXPECT_EQ(attribute(5, 41), 0x07);
  EXPECT_EQ(attribute(5, 49), 0x0E);
  EXPECT_EQ(attribute(7, 52), 0x0E);
  EXPECT_EQ(attribute(7, 53), 0x07);
  // The bright field runs on to column 63, past the 19 characters of the time, which end at column
  // 57.
  EXPECT_EQ(attribute(9, 63), 0x0F);
  EXPECT_EQ(attribute(9, 64), 0x07);
  EXPECT_EQ(attribute(24, 40), 0x0E);
  EXPECT_EQ(attribute(24, 43), 0x07);
}

TEST_F(ComparisonScreenTest, OnlyTheSelectedPatternsBoxesAreBright) {
  adjust = [] {
    state::AppState& app = state::app();
    // Bit 1 stands for the second pattern, whose box starts at row 17.
    app.menu.comparison_mask = 2;
    app.input.signal_source = state::SignalSource::Microphone;
    app.input.volume = 5;
    app.menu.remarks[1].length = 15;
    std::memcpy(app.menu.remarks[1].text.data(), "A long remark!!", 15);
  };
  draw();
  EXPECT_EQ(row_text(2).substr(39, 10), "Microphone");
  EXPECT_EQ(row_text(5).substr(39, 5), " 5/31");
  // The literal is split after \xC4 because a hex escape takes in every hex digit that follows,
  // and the A of the remark is one.
  EXPECT_EQ(row_text(17).substr(1, 18),
            "\xDA\xC4"
            "A long remark!!\xC4");
  for (const int top : {13, 17, 21}) {
    const std::uint8_t expected = top == 17 ? 0x0F : 0x07;
    EXPECT_EQ(attribute(top, 3), expected) << "row " << top;
    EXPECT_EQ(attribute(top, 41), expected) << "row " << top;
  }
  EXPECT_EQ(attribute(17, 17), 0x0F);
  EXPECT_EQ(attribute(17, 18), 0x07);
}

}  // namespace
