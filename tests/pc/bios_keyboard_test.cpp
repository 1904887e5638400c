/*
 * Feeds raw scan codes to pc::BiosKeyboard and checks the words it queues, with the scan code in
 * the high byte and the character, or 0, in the low byte. Key presses store words, while releases
 * (the press code plus 0x80) store nothing. Both take and peek look at the oldest word of one
 * bounded queue, which flush empties.
 */
#include "pc/bios_keyboard.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Starts from a fresh keyboard, so no modifier carries over between cases. The result is empty if
// the codes stored nothing.
std::optional<std::uint16_t> word_after(const std::vector<std::uint8_t>& codes) {
  pc::BiosKeyboard keyboard;
  for (const std::uint8_t code : codes) {
    keyboard.handle_scan_code(code);
  }
  return keyboard.take();
}

TEST(BiosKeyboard, TranslatesScanCodesToWords) {
  const struct {
    const char* what;
    std::vector<std::uint8_t> codes;
    std::uint16_t word;
  } cases[] = {
      {"a", {0x1E, 0x9E}, 0x1E61},
      {"Shift+a", {0x2A, 0x1E, 0x9E, 0xAA}, 0x1E41},
      {"right Shift+1", {0x36, 0x02}, 0x0221},
      {"Ctrl+c", {0x1D, 0x2E}, 0x2E03},
      {"Alt+x", {0x38, 0x2D}, 0x2D00},
      {"Enter", {0x1C}, 0x1C0D},
      {"Esc", {0x01}, 0x011B},
      {"Backspace", {0x0E}, 0x0E08},
      {"Ctrl+Backspace", {0x1D, 0x0E}, 0x0E7F},
      {"grey Up", {0xE0, 0x48}, 0x4800},
      {"keypad Up", {0x48}, 0x4800},
      {"grey PgDn", {0xE0, 0x51}, 0x5100},
      {"F1", {0x3B}, 0x3B00},
      {"Space", {0x39}, 0x3920},
      {"grey Up with fake shift", {0xE0, 0x2A, 0xE0, 0x48}, 0x4800},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(word_after(c.codes), c.word) << c.what;
  }
}

TEST(BiosKeyboard, ReleasesStoreNothingAndEndModifiers) {
  pc::BiosKeyboard keyboard;
  // Shift goes down and up, then a is released before it is pressed; the lower-case 0x61 below
  // shows that shift has ended.
  for (const std::uint8_t code : std::initializer_list<std::uint8_t>{0x2A, 0xAA, 0x9E, 0x1E}) {
    keyboard.handle_scan_code(code);
  }
  EXPECT_FALSE(keyboard.shift());
  EXPECT_EQ(keyboard.take(), 0x1E61);
  EXPECT_TRUE(keyboard.empty());
}

TEST(BiosKeyboard, FullBufferDropsFurtherKeysAndKeepsOrder) {
  pc::BiosKeyboard keyboard;
  // The three extra keys must be the ones lost: dropping the three oldest instead would make the
  // queue start with b.
  for (std::size_t i = 0; i < pc::BiosKeyboard::Capacity + 3; ++i) {
    keyboard.handle_scan_code(i % 2 == 0 ? 0x1E : 0x30);  // a, b, a, b, ...
  }
  for (std::size_t i = 0; i < pc::BiosKeyboard::Capacity; ++i) {
    EXPECT_EQ(keyboard.take(), i % 2 == 0 ? 0x1E61 : 0x3062);
  }
  EXPECT_FALSE(keyboard.take());
}

TEST(BiosKeyboard, PeekLeavesTheKeyAndFlushEmpties) {
  pc::BiosKeyboard keyboard;
  keyboard.handle_scan_code(0x1C);
  EXPECT_EQ(keyboard.peek(), 0x1C0D);
  EXPECT_EQ(keyboard.peek(), 0x1C0D);
  keyboard.flush();
  EXPECT_FALSE(keyboard.peek());
}

}  // namespace
