#include "pc/bios_keyboard.h"

namespace pc {

namespace {

constexpr std::uint8_t ExtendedPrefix = 0xE0;
constexpr std::uint8_t BreakBit = 0x80;
constexpr std::uint8_t LeftShift = 0x2A;
constexpr std::uint8_t RightShift = 0x36;
constexpr std::uint8_t CtrlKey = 0x1D;
constexpr std::uint8_t AltKey = 0x38;
constexpr std::uint8_t TableSize = 0x59;

// Characters of the US layout by scan code: plain, with shift, with ctrl. 0 = no character.
struct KeyCharacters {
  std::uint8_t plain;
  std::uint8_t shifted;
  std::uint8_t control;
};

constexpr std::array<KeyCharacters, TableSize> make_table() {
  std::array<KeyCharacters, TableSize> t{};
  auto row = [&t](std::uint8_t first, const char* plain, const char* shifted) {
    for (std::uint8_t i = 0; plain[i] != '\0'; ++i) {
      t[first + i].plain = static_cast<std::uint8_t>(plain[i]);
      t[first + i].shifted = static_cast<std::uint8_t>(shifted[i]);
      const char upper = shifted[i];
      if (upper >= 'A' && upper <= 'Z') {
        t[first + i].control = static_cast<std::uint8_t>(upper - 'A' + 1);
      }
    }
  };
  row(0x02, "1234567890-=", "!@#$%^&*()_+");
  row(0x10, "qwertyuiop[]", "QWERTYUIOP{}");
  row(0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~");
  row(0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?");
  t[0x01] = {0x1B, 0x1B, 0x1B};  // Esc
  t[0x0E] = {0x08, 0x08, 0x7F};  // Backspace; Ctrl+Backspace gives DEL
  t[0x0F] = {0x09, 0x00, 0x00};  // Tab (Shift+Tab is an extended key)
  t[0x1C] = {0x0D, 0x0D, 0x0A};  // Enter
  t[0x39] = {0x20, 0x20, 0x20};  // Space
  t[0x37] = {'*', '*', 0x00};    // keypad
  t[0x4A] = {'-', '-', 0x00};
  t[0x4E] = {'+', '+', 0x00};
  t[0x1A].control = 0x1B;  // Ctrl+[
  t[0x1B].control = 0x1D;  // Ctrl+]
  t[0x2B].control = 0x1C;  // Ctrl+backslash
  return t;
}

constexpr std::array<KeyCharacters, TableSize> Characters = make_table();

}  // namespace

void BiosKeyboard::handle_scan_code(std::uint8_t code) {
  if (code == ExtendedPrefix) {
    extended_prefix_ = true;
    return;
  }
  const bool extended = extended_prefix_;
  extended_prefix_ = false;
  const bool released = (code & BreakBit) != 0;
  const auto key = static_cast<std::uint8_t>(code & ~BreakBit);

  switch (key) {
    case LeftShift:
      if (!extended) {  // E0 2A is the fake shift of the grey keys
        left_shift_ = !released;
      }
      return;
    case RightShift:
      if (!extended) {
        right_shift_ = !released;
      }
      return;
    case CtrlKey:
      ctrl_ = !released;
      return;
    case AltKey:
      alt_ = !released;
      return;
    default:
      break;
  }
  if (released || key >= TableSize) {
    return;
  }

  const KeyCharacters& chars = Characters[key];
  std::uint8_t character = 0;
  if (alt_) {
    character = 0;  // Alt+key: an extended key with the plain scan code
  } else if (ctrl_) {
    character = chars.control;
    if (character == 0 && chars.plain != 0) {
      return;  // a ctrl combination the BIOS does not store
    }
  } else if (shift()) {
    character = chars.shifted;
  } else {
    character = chars.plain;
  }
  if (extended && key == 0x35) {
    character = '/';  // grey slash
  }
  store(static_cast<std::uint16_t>((key << 8) | character));
}

void BiosKeyboard::store(std::uint16_t word) {
  if (count_ == Capacity) {
    return;  // full: the key is lost (the BIOS beeps)
  }
  ring_[tail_] = word;
  tail_ = (tail_ + 1) % Capacity;
  ++count_;
}

std::optional<std::uint16_t> BiosKeyboard::peek() const {
  if (count_ == 0) {
    return std::nullopt;
  }
  return ring_[head_];
}

std::optional<std::uint16_t> BiosKeyboard::take() {
  const std::optional<std::uint16_t> word = peek();
  if (word) {
    head_ = (head_ + 1) % Capacity;
    --count_;
  }
  return word;
}

}  // namespace pc
