/*
 * Runs the record and play flows on an emulated machine and checks what they leave behind: files,
 * the pattern buffer, the menu's comparison mask and the output mixer. The flows are expected to
 * end by throwing ForegroundReentry, which entry_after turns into a value to compare. A test calls
 * prepare_card inside run_program before its first flow, since that fills in the card's settings,
 * applies the mixer and schedules the cutoff that ends a stuck run.
 */
#include "patterns/record_and_play.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "audio/dsp_access.h"
#include "audio/mixer_settings.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"
#include "support/fake_audio.h"
#include "support/machine_fixture.h"

namespace {

using state::ForegroundReentry;
using testing_support::MachineTest;

// Index of the mixer register that the playback test reads; the next constant is the value
// expected there once playback is over.
constexpr std::uint8_t OutputSwitches = 0x3C;
constexpr std::uint8_t CdSwitches = 0x06;

// The flows on their own, with the card configured as start-up leaves it; the menu entry they
// end in is caught here instead of by the foreground loop.
class RecordAndPlayTest : public MachineTest {
 protected:
  // The constructor body runs after the members are initialised, so cd_samples is ready although
  // it is declared last.
  RecordAndPlayTest() { config.cd = std::make_shared<testing_support::FakeInput>(cd_samples); }
  static void prepare_card() {
    state::AppState& app = state::app();
    app.card.sb_irq = 5;
    app.card.irq_vector = 0x0D;
    app.card.sb_dma8 = 1;
    audio::apply_mixer_settings();
    // A transfer whose interrupt never comes ends the run instead of hanging the test.
    pc::Machine& m = pc::Machine::current();
    m.clock().schedule_at(m.clock().now() + testing_support::seconds(30), [&m] { m.power_off(); });
  }
  // Empty when the flow returns normally, which a test sees as a mismatch with the entry it
  // expects. Other exceptions pass through.
  template <class Flow>
  static std::optional<ForegroundReentry::Entry> entry_after(Flow flow) {
    try {
      flow();
    } catch (const ForegroundReentry& reentry) {
      return reentry.entry;
    }
    return std::nullopt;
  }
  void put_file(int pattern, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(directory / ("pattern" + std::to_string(pattern) + ".wav"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> file_bytes(int pattern) const {
    std::ifstream in(directory / ("pattern" + std::to_string(pattern) + ".wav"), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // The 0x11 header differs from the template the program writes, so a rewritten file cannot be
  // mistaken for the old one.
  static std::vector<std::uint8_t> old_file(std::uint32_t seed) {
    std::vector<std::uint8_t> bytes(44, 0x11);
    const std::vector<std::uint8_t> samples = testing_support::noise_samples(18432, seed);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
  }

  // 10 s of input at 6144 samples a second, more than the 3 s that one recording takes.
  std::vector<std::uint8_t> cd_samples = testing_support::noise_samples(10 * 6144);
};

TEST_F(RecordAndPlayTest, RecordingReplacesOnlyItsPatternAndSelectsIt) {
  put_file(1, old_file(1));
  put_file(2, old_file(2));
  put_file(3, old_file(3));
  std::optional<ForegroundReentry::Entry> entry;
  std::uint8_t mask = 0;
  std::vector<std::uint8_t> pattern;
  pc::Nanoseconds took = 0;
  run_program([&] {
    prepare_card();
    // Mask 5 has bits 0 and 2 set; recording pattern 2 must add bit 1 and keep the others, giving
    // 7.
    state::app().menu.comparison_mask = 5;  // pattern 2 deselected
    const pc::Nanoseconds start = pc::Machine::current().clock().now();
    entry = entry_after([] { patterns::record_pattern_flow(2); });
    took = pc::Machine::current().clock().now() - start;
    mask = state::app().menu.comparison_mask;
    pattern.assign(state::app().pattern_buffer().begin(), state::app().pattern_buffer().end());
  });
  EXPECT_EQ(entry, ForegroundReentry::Entry::Restart);
  EXPECT_EQ(mask, 7);
  std::vector<std::uint8_t> header(state::WavHeaderTemplate.begin(),
                                   state::WavHeaderTemplate.end());
  const std::vector<std::uint8_t> written = file_bytes(2);
  ASSERT_EQ(written.size(), 44u + 18432);
  EXPECT_TRUE(std::equal(header.begin(), header.end(), written.begin()));
  EXPECT_TRUE(std::equal(pattern.begin(), pattern.end(), written.begin() + 44));
  EXPECT_EQ(file_bytes(1), old_file(1));
  EXPECT_EQ(file_bytes(3), old_file(3));
  // The bar's 3 s and the recording's 256 further samples: the flow waits for the transfer.
  EXPECT_GE(took, testing_support::seconds(18688.0 / 6144));
  EXPECT_LT(took, testing_support::seconds(3.3));
}

TEST_F(RecordAndPlayTest, PatternNumbersOutsideOneAndTwoMeanPatternThree) {
  run_program([&] {
    prepare_card();
    for (const int pattern : {3, 0, 4}) {
      SCOPED_TRACE(pattern);
      // Removed on each turn, so the size check proves that this number, not the one before, wrote
      // the file.
      std::filesystem::remove(directory / "pattern3.wav");
      state::app().menu.comparison_mask = 0;
      entry_after([pattern] { patterns::record_pattern_flow(pattern); });
      // Starting from an empty mask, the numbers 3, 0 and 4 must all set pattern 3's bit and no
      // other: 1 << 2 = 4.
      EXPECT_EQ(state::app().menu.comparison_mask, 4);
      EXPECT_EQ(file_bytes(3).size(), 44u + 18432);
    }
  });
}

TEST_F(RecordAndPlayTest, PlayingTakesTheLiveInputOffTheOutputUntilItEnds) {
  put_file(1, old_file(4));
  std::optional<ForegroundReentry::Entry> entry;
  // The start values here are ones the checks reject, so a callback that never ran or a result
  // never stored fails the test.
  std::uint8_t switches_while_playing = 0xFF;
  std::uint8_t switches_after = 0;
  bool key_left = true;
  std::vector<std::uint8_t> pattern;
  // A key during the playback is not for the menu.
  press_at(1.0, 0x1C);
  // 1.5 s falls within the 3 s playback, after the key at 1.0 s.
  check_at(1.5, [&] { switches_while_playing = audio::mixer_read(OutputSwitches); });
  run_program([&] {
    prepare_card();
    entry = entry_after([] { patterns::play_pattern_flow(1); });
    switches_after = audio::mixer_read(OutputSwitches);
    key_left = pc::dos::input_status();
    pattern.assign(state::app().pattern_buffer().begin(), state::app().pattern_buffer().end());
  });
  EXPECT_EQ(entry, ForegroundReentry::Entry::Resume);
  EXPECT_EQ(switches_while_playing, 0x00);
  EXPECT_EQ(switches_after, CdSwitches);
  EXPECT_FALSE(key_left);
  EXPECT_EQ(pattern, testing_support::noise_samples(18432, 4));
}

}  // namespace
