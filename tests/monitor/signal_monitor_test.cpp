// The signal monitor on a whole headless machine in virtual time: what it draws, read back from
// the VGA's planes, and what it programs, from the port log.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "pc/machine.h"
#include "state/app_state.h"
#include "support/fake_audio.h"
#include "support/shell_scenario.h"

namespace {

using shell_testing::DownKey;
using shell_testing::EnterKey;
using shell_testing::EscKey;
using shell_testing::UpKey;

constexpr std::uint8_t FKey = 0x21;
constexpr std::uint8_t RKey = 0x13;
constexpr std::uint16_t DspWritePort = 0x22C;
constexpr std::uint16_t MixerIndexPort = 0x224;
constexpr std::uint16_t MixerDataPort = 0x225;
constexpr std::uint8_t AutoInitInput8 = 0xCE;
constexpr std::uint8_t OutputSwitches = 0x3C;
constexpr int FirstColumn = 80;
constexpr int Columns = 480;
constexpr int MiddleRow = 184;
constexpr int RedLineRow = 344;
// Longer than a frame (78 ms): the monitor takes one key a frame and drops the type-ahead.
constexpr double KeyPause = 0.2;

class SignalMonitorTest : public shell_testing::ShellScenario {
 protected:
  // From the menu's first cell, SIGNAL SOURCE.
  void open_monitor() {
    press(EnterKey);
    pause(KeyPause);
  }
  void key(std::uint8_t make_code) {
    press(make_code);
    pause(KeyPause);
  }

  std::uint8_t pixel(int x, int y) { return machine().vga().read_pixel(x, y); }

  // The characters a graphics text row shows, matched against the font; '?' where none.
  std::string graphics_text(int row, int column, int count) {
    std::string text;
    const auto& glyphs = machine().font().glyphs;
    for (int k = 0; k < count; ++k) {
      const auto pattern = machine().vga().cell_pattern(column + k, row);
      const auto match = std::find(glyphs.begin(), glyphs.end(), pattern);
      const auto code = match == glyphs.end() ? '?' : static_cast<char>(match - glyphs.begin());
      text.push_back(code == '\0' ? ' ' : code);  // a blank cell reads as the first blank glyph
    }
    return text;
  }
  // The colour a text cell is drawn in: that of its first lit pixel.
  std::uint8_t text_colour(int row, int column) {
    for (int y = row * 16; y < row * 16 + 16; ++y) {
      for (int x = column * 8; x < column * 8 + 8; ++x) {
        if (pixel(x, y) != 0) {
          return pixel(x, y);
        }
      }
    }
    return 0;
  }
  // Each column's trace row: the one pixel of the plot in the trace's colours.
  std::vector<int> trace_rows() {
    std::vector<int> rows;
    for (int i = 0; i < Columns; ++i) {
      int found = -1;
      for (int y = 56; y <= 311; ++y) {
        const std::uint8_t colour = pixel(FirstColumn + i, y);
        if (colour == 10 || colour == 11) {
          EXPECT_EQ(found, -1) << "a second dot in column " << i;
          found = y;
        }
      }
      rows.push_back(found);
    }
    return rows;
  }

  // Of the port log since `log_from`: how often the capture was started.
  int capture_starts(const std::vector<pc::PortAccess>& log) {
    return static_cast<int>(std::count_if(log.begin(), log.end(), [](const pc::PortAccess& a) {
      return a.port == DspWritePort && a.value == AutoInitInput8 &&
             a.direction == pc::PortDirection::Write;
    }));
  }
  void start_port_log() {
    then([this] { machine().ports().start_log(); });
  }
  void take_port_log(std::vector<pc::PortAccess>& log) {
    then([this, &log] { log = machine().ports().take_log(); });
  }
};

TEST_F(SignalMonitorTest, ASilentInputIsAFlatTraceOnTheMiddleLineAndNoRedLine) {
  open_monitor();
  then([this] {
    EXPECT_EQ(machine().vga().mode(), pc::VideoMode::Graphics);
    EXPECT_EQ(graphics_text(0, 23, 15), "*** Quorvel ***");
    EXPECT_EQ(graphics_text(23, 21, 24), "Signal Source..<Enter>..");
    EXPECT_EQ(graphics_text(24, 28, 22), "Volume....<\x12>....28/31");
    EXPECT_EQ(graphics_text(27, 15, 27), "Return to MAIN MENU...<Esc>");
    EXPECT_EQ(text_colour(23, 21), 7);   // labels in the console's colour
    EXPECT_EQ(text_colour(23, 37), 14);  // key names in yellow
    EXPECT_EQ(text_colour(24, 39), 14);
    EXPECT_EQ(graphics_text(23, 45, 10), "CD        ");
    EXPECT_EQ(text_colour(23, 45), 15);  // values in white
    EXPECT_EQ(graphics_text(25, 45, 3), "On ");
    EXPECT_EQ(graphics_text(26, 45, 3), "Off");
  });
  key(RKey);
  then([this] {
    EXPECT_EQ(graphics_text(26, 45, 3), "On ");
    for (int i = 0; i < Columns; ++i) {
      const int x = FirstColumn + i;
      EXPECT_EQ(pixel(x, MiddleRow), (x - 79) % 3 == 0 ? 11 : 10) << "x " << x;
      EXPECT_EQ(pixel(x, RedLineRow), 0) << "x " << x;  // silence never rises
    }
    EXPECT_EQ(trace_rows(), std::vector<int>(Columns, MiddleRow));
    EXPECT_EQ(pixel(79, MiddleRow), 9);  // the grid around the plot
    EXPECT_EQ(pixel(560, 55), 9);
  });
  key(EscKey);
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

// On a changing input the red line is lit exactly where the drawn trace goes down the screen
// from one column to the next (the sample rises), never at the last column, and each column keeps
// one dot while the grid stays whole.
TEST_F(SignalMonitorTest, TheRedLineShowsTheRisesOfTheTraceDrawn) {
  config.cd = std::make_shared<testing_support::FakeInput>(testing_support::noise_samples(60'000));
  open_monitor();
  key(RKey);
  key(FKey);  // the raw signal: every column differs from the next
  then([this] {
    const std::vector<int> rows = trace_rows();
    int lit = 0;
    for (int i = 0; i < Columns; ++i) {
      ASSERT_NE(rows[static_cast<std::size_t>(i)], -1) << "column " << i;
      const bool rises = i + 1 < Columns &&
                         rows[static_cast<std::size_t>(i)] < rows[static_cast<std::size_t>(i + 1)];
      EXPECT_EQ(pixel(FirstColumn + i, RedLineRow), rises ? 12 : 0) << "column " << i;
      lit += rises ? 1 : 0;
    }
    EXPECT_GT(lit, 100);
    for (int dot = 0; dot < 161; ++dot) {
      const std::uint8_t colour = pixel(79 + 3 * dot, MiddleRow);
      EXPECT_TRUE(colour == 9 || colour == 11) << "grid dot " << dot;
    }
  });
  key(EscKey);
  EXPECT_EQ(run_to_exit().exit_code, 1);
}

TEST_F(SignalMonitorTest, EveryAcceptedKeyRestartsTheCaptureAndOthersDoNot) {
  std::vector<pc::PortAccess> toggles;
  std::vector<pc::PortAccess> volume_keys;
  open_monitor();
  start_port_log();
  key(FKey);
  then([this] { EXPECT_EQ(graphics_text(25, 45, 3), "Off"); });
  key(FKey);
  then([this] { EXPECT_EQ(graphics_text(25, 45, 3), "On "); });
  take_port_log(toggles);
  start_port_log();
  key(UpKey);
  key(UpKey);
  key(UpKey);                    // 31
  key(UpKey);                    // stays
  key(shell_testing::SpaceKey);  // no key of the monitor's
  then([this] { EXPECT_EQ(graphics_text(24, 45, 2), "31"); });
  take_port_log(volume_keys);
  key(EscKey);
  EXPECT_EQ(run_to_exit().exit_code, 1);
  EXPECT_EQ(capture_starts(toggles), 2);
  EXPECT_EQ(capture_starts(volume_keys), 3);
}

// Enter steps Line-In, CD, Microphone round, and the mixer routes the new source before the
// capture restarts; Esc goes back to the text menu, which shows what was chosen.
TEST_F(SignalMonitorTest, EnterChangesTheSourceAndEscShowsItInTheMenu) {
  std::vector<pc::PortAccess> log;
  open_monitor();
  start_port_log();
  key(EnterKey);
  then([this] { EXPECT_EQ(graphics_text(23, 45, 10), "Microphone"); });
  key(EnterKey);
  then([this] { EXPECT_EQ(graphics_text(23, 45, 10), "Line-In   "); });
  key(EnterKey);
  then([this] { EXPECT_EQ(graphics_text(23, 45, 10), "CD        "); });
  take_port_log(log);
  key(EnterKey);
  key(DownKey);
  key(DownKey);
  key(EscKey);
  then([this] {
    EXPECT_EQ(machine().vga().mode(), pc::VideoMode::Text);
    EXPECT_EQ(screen_row(9), "            │ SIGNAL SOURCE:│ /Mic/,  Vol.26");
  });
  EXPECT_EQ(run_to_exit().exit_code, 1);

  // Each restart: the output switches written with the new source, then the capture started.
  std::vector<std::uint8_t> routed_before_start;
  std::uint8_t index = 0;
  std::uint8_t switches = 0;
  for (const pc::PortAccess& access : log) {
    if (access.direction != pc::PortDirection::Write) {
      continue;
    }
    if (access.port == MixerIndexPort) {
      index = access.value;
    } else if (access.port == MixerDataPort && index == OutputSwitches) {
      switches = access.value;
    } else if (access.port == DspWritePort && access.value == AutoInitInput8) {
      routed_before_start.push_back(switches);
      switches = 0;
    }
  }
  EXPECT_EQ(routed_before_start, (std::vector<std::uint8_t>{0x01, 0x18, 0x06}));
}

}  // namespace
