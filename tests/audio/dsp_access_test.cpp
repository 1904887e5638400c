/*
 * Runs the DSP reset, DSP write and mixer access routines in a simulated machine and checks their
 * results and, where the order counts, the logged port accesses. Tests that need another card
 * change config before they first touch the machine. Logging starts just before the accesses of
 * interest, so the expected sequences hold nothing else.
 */
#include "audio/dsp_access.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class DspAccessTest : public MachineTest {
 protected:
  std::vector<pc::PortAccess> log() { return machine().ports().take_log(); }
};

TEST_F(DspAccessTest, ResetFailsAfterTheWholePollBudgetWhenNoCardAnswers) {
  config.cards.clear();
  machine().ports().start_log();
  // Starts as true so that a reset that never reported back would fail the test too.
  bool answered = true;
  run_program([&] { answered = audio::dsp_reset(); });
  EXPECT_FALSE(answered);
  const std::vector<pc::PortAccess> accesses = log();
  const auto status_polls = std::count_if(accesses.begin(), accesses.end(), [](const auto& a) {
    return a.port == 0x22E && a.direction == pc::PortDirection::Read;
  });
  // The poll budget is 2^16 reads of the status port, base 0x220 + 0x0E, before the reset gives
  // up.
  EXPECT_EQ(status_polls, 65536);
  EXPECT_EQ(accesses.front(), (pc::PortAccess{0x226, 1, pc::PortDirection::Write}));
  EXPECT_EQ(accesses[1], (pc::PortAccess{0x226, 0, pc::PortDirection::Write}));
}

TEST_F(DspAccessTest, ResetSkipsOtherBytesUntilTheAnswer) {
  config.cards.clear();
  std::deque<std::uint8_t> answers{0x00, 0x55, 0xAA};
  // Bit 7 set means a byte is waiting, so each status poll lets the reset read the next answer
  // from 0x22A.
  machine().ports().map(
      0x22E, [] { return std::uint8_t{0x80}; }, nullptr);
  machine().ports().map(
      0x22A,
      [&answers] {
        const std::uint8_t byte = answers.front();
        answers.pop_front();
        return byte;
      },
      nullptr);
  bool answered = false;
  run_program([&] { answered = audio::dsp_reset(); });
  EXPECT_TRUE(answered);
  // Empty means that 0x00 and 0x55 were read and passed over, and 0xAA was the last byte taken.
  EXPECT_TRUE(answers.empty());
}

TEST_F(DspAccessTest, WritesWaitForTheWriteBufferAndReachTheCard) {
  config.cards.front().base_port = 0x260;
  run_program([&] {
    state::app().card.sb_base_port = 0x260;
    ASSERT_TRUE(audio::dsp_reset());
    // Starts after the reset, whose accesses to other ports would break the check that each one is
    // at 0x26C.
    machine().ports().start_log();
    // The rate goes high byte first: 0x18, 0x00 is 0x1800, or 6144 Hz.
    for (const std::uint8_t b : std::initializer_list<std::uint8_t>{0x41, 0x18, 0x00}) {
      audio::dsp_write(b);
    }
  });
  EXPECT_EQ(machine().card(0)->dsp.output_rate_hz(), 6144);
  // Every byte goes out only after a status read that found the buffer free.
  const std::vector<pc::PortAccess> accesses = log();
  // False at first, so a write with no status read before it fails.
  bool last_status_free = false;
  for (const pc::PortAccess& access : accesses) {
    ASSERT_EQ(access.port, 0x26C);
    if (access.direction == pc::PortDirection::Read) {
      last_status_free = (access.value & 0x80) == 0;
    } else {
      EXPECT_TRUE(last_status_free);
    }
  }
}

TEST_F(DspAccessTest, MixerAccessIsIndexThenData) {
  machine().ports().start_log();
  std::uint8_t value = 0;
  run_program([&] {
    audio::mixer_write(0x3C, 0x06);
    value = audio::mixer_read(0x3C);
  });
  EXPECT_EQ(value, 0x06);
  // The read sends its index again and does not lean on the one the write left behind.
  const std::vector<pc::PortAccess> expected{{0x224, 0x3C, pc::PortDirection::Write},
                                             {0x225, 0x06, pc::PortDirection::Write},
                                             {0x224, 0x3C, pc::PortDirection::Write},
                                             {0x225, 0x06, pc::PortDirection::Read}};
  EXPECT_EQ(log(), expected);
}

}  // namespace
