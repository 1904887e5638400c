#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/screen_snapshot.h"
#include "shell/startup.h"
#include "state/app_state.h"
#include "support/fake_audio.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

constexpr std::uint8_t SpaceKey = 0x39;
constexpr std::uint8_t DownKey = 0x50;
constexpr std::uint8_t RightKey = 0x4D;
constexpr std::uint8_t EnterKey = 0x1C;
constexpr std::uint8_t EscKey = 0x01;
constexpr double SampleRate = 6144.0;

const std::vector<std::uint8_t> Header{'R', 'I', 'F', 'F',  0x24, 0x48, 0,   0,    'W',  'A', 'V',
                                       'E', 'f', 'm', 't',  ' ',  0x10, 0,   0,    0,    1,   0,
                                       1,   0,   0,   0x18, 0,    0,    0,   0x18, 0,    0,   1,
                                       0,   8,   0,   'd',  'a',  't',  'a', 0,    0x48, 0,   0};

std::string screen_row(const pc::ScreenSnapshot& screen, std::size_t row) {
  std::string text;
  for (std::size_t column = 0; column < 80; ++column) {
    text.push_back(static_cast<char>(screen.cells[2 * (row * 80 + column)]));
  }
  return text;
}

// The whole program with the CD input bound to a known signal: the menu after the prompt, then
// RECORD Pattern-2, PLAY Pattern-2 and EXIT, all by keys.
class RecordPlayTest : public MachineTest {
 protected:
  RecordPlayTest() {
    config.cd = cd;
    config.output = output;
  }

  // The screen as the machine shows it at that time.
  pc::ScreenSnapshot& screen_at(double at) {
    screens.push_back(std::make_unique<pc::ScreenSnapshot>());
    pc::ScreenSnapshot* kept = screens.back().get();
    check_at(at, [this, kept] {
      machine().publish_screen();
      *kept = machine().screen();
    });
    return *kept;
  }

  std::vector<std::uint8_t> pattern2_file() const {
    std::ifstream in(directory / "pattern2.wav", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  std::vector<std::uint8_t> cd_samples = testing_support::noise_samples(20 * 6144);
  std::shared_ptr<testing_support::FakeInput> cd =
      std::make_shared<testing_support::FakeInput>(cd_samples);
  std::shared_ptr<testing_support::RecordingOutput> output =
      std::make_shared<testing_support::RecordingOutput>();
  std::vector<std::unique_ptr<pc::ScreenSnapshot>> screens;
};

TEST_F(RecordPlayTest, RecordThenPlayPatternTwo) {
  press_at(1.0, SpaceKey);  // before the prompt: straight to the menu
  press_at(1.5, DownKey);   // RECORD Pattern-1
  press_at(1.7, RightKey);  // RECORD Pattern-2
  press_at(2.0, EnterKey);
  const pc::ScreenSnapshot& recording = screen_at(2.55);
  std::vector<std::uint8_t> captured;
  std::uint8_t present = 0;
  std::uint8_t selected = 0;
  check_at(5.5, [&] {
    const std::uint8_t* first = state::app().buffers.record_lead_in.data();
    captured.assign(first, first + 256 + 18432);
    present = state::app().menu.patterns_present;
    selected = state::app().menu.comparison_mask;
  });
  const pc::ScreenSnapshot& after_record = screen_at(5.6);
  press_at(6.0, DownKey);  // PLAY Pattern-2, now present
  const pc::ScreenSnapshot& before_play = screen_at(6.2);
  press_at(6.5, EnterKey);
  const pc::ScreenSnapshot& playing = screen_at(7.05);
  const pc::ScreenSnapshot& after_play = screen_at(10.5);
  press_at(11.0, EscKey);
  press_at(11.5, EnterKey);
  // A wait that never ends fails, not hangs.
  machine().clock().schedule_at(testing_support::seconds(30.0), [this] { machine().power_off(); });

  const pc::RunOutcome outcome = machine().run(shell::program_start);
  EXPECT_FALSE(outcome.powered_off);
  EXPECT_EQ(outcome.exit_code, 1);

  // While recording: the status text, and a bar about half a second along.
  EXPECT_EQ(screen_row(recording, 22).substr(29, 24), "Pattern is Recording ...");
  const std::string bar = screen_row(recording, 21).substr(26, 30);
  const std::size_t filled = bar.find_first_not_of('\xDB');
  EXPECT_GE(filled, 4u);
  EXPECT_LE(filled, 7u);
  EXPECT_EQ(bar.find_first_not_of('\xB0', filled), std::string::npos) << bar;

  // The recording is one unbroken stretch of the CD input; the file holds all but its first 256.
  ASSERT_EQ(captured.size(), 256u + 18432);
  const auto stretch =
      std::search(cd_samples.begin(), cd_samples.end(), captured.begin(), captured.begin() + 64);
  ASSERT_NE(stretch, cd_samples.end()) << "the recording is not the CD input";
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), stretch));
  std::vector<std::uint8_t> expected_file = Header;
  expected_file.insert(expected_file.end(), captured.begin() + 256, captured.end());
  EXPECT_EQ(pattern2_file(), expected_file);

  // Back in the menu: pattern 2 present and selected, the bar and the text gone.
  EXPECT_EQ(present, 2);
  EXPECT_EQ(selected, 2);
  EXPECT_EQ(screen_row(after_record, 17).substr(46, 3), "Yes");
  EXPECT_EQ(screen_row(after_record, 21).substr(26, 30), std::string(30, ' '));
  EXPECT_EQ(screen_row(after_record, 22).substr(29, 24), std::string(24, ' '));

  // Playing: its text, then the menu exactly as it was before.
  EXPECT_EQ(screen_row(playing, 22).substr(29, 24), " Pattern is Playing ... ");
  EXPECT_EQ(screen_row(playing, 21).substr(26, 5), std::string(5, '\xDB'));
  EXPECT_EQ(after_play.cells, before_play.cells);

  // The output carried the pattern whole when it was played (the recording's own pass through
  // the output is earlier and left out of the search).
  const std::vector<std::uint8_t>& heard = output->samples();
  const auto search_from = heard.begin() + static_cast<std::ptrdiff_t>(5.5 * SampleRate);
  ASSERT_GT(heard.size(), static_cast<std::size_t>(10 * SampleRate));
  const auto played = std::search(search_from, heard.end(), captured.begin() + 256, captured.end());
  ASSERT_NE(played, heard.end()) << "the pattern was not played";
  const double played_at = static_cast<double>(played - heard.begin()) / SampleRate;
  // Bit for bit: the live input, switched off the output, was not mixed in.
  EXPECT_GE(played_at, 6.5);
  EXPECT_LT(played_at, 6.6);
}

}  // namespace
