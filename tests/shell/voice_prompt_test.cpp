#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/shell_scenario.h"

namespace {

using namespace shell_testing;

double seconds_at(std::size_t sample) {
  return static_cast<double>(sample) / SampleRateHz;
}

class VoicePromptTest : public ShellScenario {
 protected:
  bool silent(double from, double to) {
    const std::vector<std::uint8_t>& out = output->samples();
    const auto first = static_cast<std::size_t>(from * SampleRateHz);
    const auto last = std::min(out.size(), static_cast<std::size_t>(to * SampleRateHz));
    EXPECT_GE(out.size(), last);
    return std::all_of(out.begin() + static_cast<std::ptrdiff_t>(first),
                       out.begin() + static_cast<std::ptrdiff_t>(last),
                       [](std::uint8_t s) { return s == 0x80; });
  }
  void expect_menu_at(double at) {
    check_at(at, [this] {
      EXPECT_EQ(cells(4, 29, 20), "M A I N      M E N U");
      EXPECT_EQ(state::app().menu.menu_cursor, 0);
    });
  }
  void exit_at(double at) {
    last_key_at = at;
    run_to_exit();
  }
};

TEST(VoicePromptData, TheRecordHoldsTheRepositoryRecordingAtLoad) {
  std::ifstream file(QUORVEL_VOICE_PROMPT_FILE, std::ios::binary);
  const std::vector<std::uint8_t> recorded{std::istreambuf_iterator<char>(file), {}};
  ASSERT_EQ(recorded.size(), PromptSamples);
  EXPECT_EQ(voice_prompt(), recorded);
  // Speech, not silence, with silence (0x80 exactly) at both ends.
  EXPECT_EQ(recorded.front(), 0x80);
  EXPECT_EQ(recorded.back(), 0x80);
  const auto [low, high] = std::minmax_element(recorded.begin(), recorded.end());
  EXPECT_LT(*low, 0x40);
  EXPECT_GT(*high, 0xC0);
}

TEST_F(VoicePromptTest, LoadedIntoBothSampleBuffers) {
  std::vector<std::uint8_t> loaded;
  run_program([&] {
    for (const auto& buffer : state::app().buffers.sample_buffers) {
      loaded.insert(loaded.end(), buffer.begin(), buffer.end());
    }
    pc::dos::terminate(1);
  });
  EXPECT_EQ(loaded, voice_prompt());
}

// Heard 2 s after the report, then every 10 s (6 s of prompt, 4 s of pause), until a key.
TEST_F(VoicePromptTest, HeardAfterTwoSecondsThenEveryTenUntilAKey) {
  enter_menu_at(25.0);
  expect_menu_at(25.0 + KeyStep / 2);
  exit_at(26.0);
  const std::vector<std::size_t> starts = prompt_positions(output->samples());
  ASSERT_EQ(starts.size(), 3u);
  // The tick count's phase at the start makes the first wait 35 to 36 ticks.
  EXPECT_GE(seconds_at(starts[0]), 35.0 / 18.2065);
  EXPECT_LE(seconds_at(starts[0]), 36.0 / 18.2065 + 0.01);
  for (std::size_t i = 1; i < starts.size(); ++i) {
    const double period = seconds_at(starts[i] - starts[i - 1]);
    EXPECT_GE(period, 6.0 + 71.0 / 18.2065) << i;
    EXPECT_LE(period, 6.0 + 72.0 / 18.2065 + 0.01) << i;
  }
  // The first two whole, bit for bit; the third cut short by the menu's DSP reset.
  const std::vector<std::uint8_t>& out = output->samples();
  const std::vector<std::uint8_t> prompt = voice_prompt();
  for (const std::size_t start : {starts[0], starts[1]}) {
    EXPECT_TRUE(
        std::equal(prompt.begin(), prompt.end(), out.begin() + static_cast<std::ptrdiff_t>(start)));
  }
  EXPECT_LT(seconds_at(starts[2]), 25.0);
  EXPECT_TRUE(silent(25.05, 26.0));
  EXPECT_FALSE(silent(seconds_at(starts[0]), seconds_at(starts[0]) + 2.0));
}

TEST_F(VoicePromptTest, KeyBeforeTheFirstPromptPlaysNothing) {
  enter_menu_at(1.5);
  expect_menu_at(1.5 + KeyStep / 2);
  exit_at(14.0);
  EXPECT_TRUE(silent(0.0, 14.0));
}

TEST_F(VoicePromptTest, KeyInThePauseLeavesAtOnceWithNoMoreSound) {
  enter_menu_at(9.0);
  expect_menu_at(9.0 + KeyStep / 2);
  exit_at(25.0);
  EXPECT_EQ(prompt_positions(output->samples()).size(), 1u);
  EXPECT_TRUE(silent(8.0, 25.0));
}

TEST_F(VoicePromptTest, KeyWhilePlayingStopsThePromptAtTheMenu) {
  enter_menu_at(3.0);
  expect_menu_at(3.0 + KeyStep / 2);
  exit_at(12.0);
  EXPECT_EQ(prompt_positions(output->samples()).size(), 1u);
  EXPECT_TRUE(silent(3.05, 12.0));
}

// The mixer says IRQ 7 while the card raises IRQ 5: the end of the prompt is never seen, so
// nothing more plays, and a key still leads to the menu.
TEST_F(VoicePromptTest, WithoutTheEndInterruptOnePromptAndAKeyStillGoesOn) {
  pc::Machine& m = machine();
  m.ports().out(0x224, 0x80);
  m.ports().out(0x225, 0x04);
  enter_menu_at(30.0);
  expect_menu_at(30.0 + KeyStep / 2);
  exit_at(31.0);
  EXPECT_EQ(prompt_positions(output->samples()).size(), 1u);
}

// Started just before tick 65,530 (low 16 bits): the target wraps to 30 and the prompt still
// comes 2 s later.
TEST_F(VoicePromptTest, TickTargetWrapsModulo65536) {
  config.start_time = pc::CivilTime{1998, 6, 15, 0, 59, 59, 29};
  std::uint16_t start_ticks = 0;
  check_at(0.01, [&] {
    start_ticks = static_cast<std::uint16_t>(machine().wall_clock().ticks_since_midnight());
  });
  enter_menu_at(5.0);
  exit_at(6.0);
  EXPECT_GE(start_ticks, 65'528);
  const std::vector<std::size_t> starts = prompt_positions(output->samples());
  ASSERT_EQ(starts.size(), 1u);
  EXPECT_NEAR(seconds_at(starts[0]), 1.95, 0.06);
}

}  // namespace
