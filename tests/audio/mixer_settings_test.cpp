/*
 * Checks the mixer set-up from two sides: the exact register writes made for a source and a
 * volume, and the register contents left in the card. The first test rebuilds the writes from the
 * port log; the second reads the simulated mixer itself, with a stray write between two calls.
 */
#include "audio/mixer_settings.h"

#include <gtest/gtest.h>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

// The (register, value) pairs written to the mixer, from the port log.
std::vector<std::pair<std::uint8_t, std::uint8_t>> mixer_writes(
    const std::vector<pc::PortAccess>& log) {
  std::vector<std::pair<std::uint8_t, std::uint8_t>> writes;
  // Keeps the last index written, as the card does, so a data write counts for the register chosen
  // before it.
  std::uint8_t index = 0;
  for (const pc::PortAccess& access : log) {
    if (access.direction != pc::PortDirection::Write) {
      continue;
    }
    if (access.port == 0x224) {
      index = access.value;
    } else if (access.port == 0x225) {
      writes.emplace_back(index, access.value);
    }
  }
  return writes;
}

TEST_F(MachineTest, MixerSettingsWriteFourteenRegistersInOrder) {
  // The levels are the volume times 8, cut to a byte: 28 gives 0xE0, 31 gives 0xF8, and 63 gives
  // 0x1F8, which leaves 0xF8. Source 7 has no enumerator and is expected to get the microphone's
  // switches.
  const struct {
    std::uint8_t source;
    std::uint8_t volume;
    std::uint8_t switches;
    std::uint8_t level;
  } cases[] = {{0, 28, 0x18, 0xE0},
               {1, 0, 0x06, 0x00},
               {2, 31, 0x01, 0xF8},
               {7, 28, 0x01, 0xE0},
               {1, 63, 0x06, 0xF8}};
  for (const auto& c : cases) {
    std::vector<pc::PortAccess> log;
    machine().run([&] {
      state::load_app_state();
      state::app().input.signal_source = static_cast<state::SignalSource>(c.source);  // 7: none
      state::app().input.volume = c.volume;
      pc::Machine::current().ports().start_log();
      audio::apply_mixer_settings();
      log = pc::Machine::current().ports().take_log();
    });
    // Register 0x00 has to come first: a write there resets an SB16 mixer and would undo settings
    // made before it.
    const std::vector<std::pair<std::uint8_t, std::uint8_t>> expected{
        {0x00, c.switches}, {0x3C, c.switches}, {0x3D, c.switches}, {0x3E, c.switches},
        {0x36, c.level},    {0x37, c.level},    {0x38, c.level},    {0x39, c.level},
        {0x3A, c.level},    {0x3F, 0xC0},       {0x40, 0xC0},       {0x41, 0xC0},
        {0x42, 0xC0},       {0x43, 0x00}};
    EXPECT_EQ(mixer_writes(log), expected) << "source " << int{c.source};
  }
}

TEST_F(MachineTest, ApplyingTwiceLeavesTheSameMixerAsOnce) {
  std::array<std::uint8_t, 0x48> once{};
  std::array<std::uint8_t, 0x48> twice{};
  run_program([&] {
    const pc::Sb16Mixer& mixer = pc::Machine::current().card(0)->mixer;
    audio::apply_mixer_settings();
    for (std::uint8_t r = 0; r < 0x48; ++r) {
      once[r] = mixer.reg(r);
    }
    // Goes straight to the ports and spoils a register that the settings cover, so the second call
    // has something to put right.
    pc::port_out(0x224, 0x3D);
    pc::port_out(0x225, 0x7F);  // a stray write in between
    audio::apply_mixer_settings();
    for (std::uint8_t r = 0; r < 0x48; ++r) {
      twice[r] = mixer.reg(r);
    }
  });
  EXPECT_EQ(once, twice);
  EXPECT_EQ(once[0x3D], 0x06);
  EXPECT_EQ(once[0x30], 0xC0);  // master stays at its power-on level
}

}  // namespace
