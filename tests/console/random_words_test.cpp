/*
 * Pins the random word sequence: its starting state, its first values and the length of its cycle.
 */
#include "console/random_words.h"

#include <gtest/gtest.h>

#include <array>

#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

TEST_F(MachineTest, RandomWordsStartFromTheFixedSeed) {
  run_program([] {
    EXPECT_EQ(state::app().random_state, 0x0F0F);
    std::array<std::uint16_t, 4> words{};
    console::fill_random(words.data(), 3);
    // The fourth word stays 0 because the count is 3.
    EXPECT_EQ(words, (std::array<std::uint16_t, 4>{0x0787, 0x83C3, 0xC1E1, 0}));
    EXPECT_EQ(state::app().random_state, 0xC1E1);
    EXPECT_EQ(console::random_word(), 0x60F0);
  });
}

TEST_F(MachineTest, RandomWordsRepeatWithPeriod1785AndNeverReturnToTheSeed) {
  run_program([] {
    // The seed leads into the cycle but is not on it, so the count runs from the first word drawn.
    const std::uint16_t first = console::random_word();
    int period = 0;
    std::uint16_t word = 0;
    do {
      word = console::random_word();
      ++period;
      EXPECT_NE(word, 0);
      EXPECT_NE(word, 0x0F0F);
      ASSERT_LE(period, 65536);
    } while (word != first);
    EXPECT_EQ(period, 1785);
  });
}

}  // namespace
