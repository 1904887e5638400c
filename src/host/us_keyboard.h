#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace host {

inline constexpr std::uint8_t ExtendedPrefix = 0xE0;
inline constexpr std::uint8_t BreakBit = 0x80;
inline constexpr std::uint8_t LeftShiftKey = 0x2A;

// A key of the PC keyboard by its set-1 make code; grey keys are sent after 0xE0.
struct PcKey {
  std::uint8_t make;
  bool extended = false;
  bool operator==(const PcKey&) const = default;
};

// A character typed on a US keyboard: its key, and whether Shift is held for it.
struct TypedCharacter {
  PcKey key;
  bool shifted;
};

std::optional<TypedCharacter> key_for_character(char character);
// Enter, Esc, Up, Down, Left, Right, PgUp, PgDn, Backspace, Space, F1 to F10, Ctrl, Shift,
// Alt, or a single character (its unshifted key).
std::optional<PcKey> key_named(std::string_view name);

std::vector<std::uint8_t> make_codes(PcKey key);
std::vector<std::uint8_t> break_codes(PcKey key);
// Make then break, with Shift around a shifted character.
std::vector<std::uint8_t> codes_for_typing(const TypedCharacter& typed);

}  // namespace host
