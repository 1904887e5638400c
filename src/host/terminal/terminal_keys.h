#pragma once

#include <optional>

#include "host/us_keyboard.h"

namespace host {

// The PC keys that the terminal reader produces by name.
namespace pc_keys {
inline constexpr PcKey Escape{0x01};
inline constexpr PcKey Backspace{0x0E};
inline constexpr PcKey Tab{0x0F};
inline constexpr PcKey Enter{0x1C};
inline constexpr PcKey Ctrl{0x1D};
inline constexpr PcKey Shift{LeftShiftKey};
inline constexpr PcKey Alt{0x38};
inline constexpr PcKey Space{0x39};
inline constexpr PcKey F12{0x58};
}  // namespace pc_keys

// The key of a terminal's "CSI number ~" sequence: Insert, Delete, Home, End, PgUp, PgDn, F1-F12.
std::optional<PcKey> key_for_tilde_number(int number);

// The key of "CSI 1 ; modifiers LETTER" or "SS3 LETTER": arrows, Home, End, F1-F4.
std::optional<PcKey> key_for_final_letter(char letter);

// The key of a kitty key report's number: a character key's unshifted code point, Esc, Enter,
// Tab, Backspace, or one of the protocol's private-use numbers (keypad, modifiers, locks).
std::optional<PcKey> key_for_kitty_number(int number);

}  // namespace host
