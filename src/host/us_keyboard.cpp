/*
 * Turns characters and key names into set-1 keys, and keys into the bytes a keyboard sends as they
 * go down and up. The lookups search constant tables and answer nullopt for what they don't find;
 * the byte builders take a key already found and have no failure result. codes_for_typing expects
 * what key_for_character returns and adds Shift around it where needed.
 */
#include "host/us_keyboard.h"

#include <array>
#include <string>

namespace host {

namespace {

// Index n in either string is the key with make code first_make + n, so both must list the same
// keys in make-code order; one character left out would move all that follow it to the wrong key.
struct KeyRow {
  std::uint8_t first_make;
  std::string_view plain;
  std::string_view shifted;
};

// The character keys of the US layout, row by row.
constexpr std::array<KeyRow, 4> CharacterRows{{
    {0x02, "1234567890-=", "!@#$%^&*()_+"},
    {0x10, "qwertyuiop[]", "QWERTYUIOP{}"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
}};

struct NamedKey {
  std::string_view name;
  PcKey key;
};

constexpr std::array<NamedKey, 13> NamedKeys{{
    {"Enter", {0x1C}},
    {"Esc", {0x01}},
    {"Up", {0x48, true}},
    {"Down", {0x50, true}},
    {"Left", {0x4B, true}},
    {"Right", {0x4D, true}},
    {"PgUp", {0x49, true}},
    {"PgDn", {0x51, true}},
    {"Backspace", {0x0E}},
    {"Space", {0x39}},
    {"Ctrl", {0x1D}},
    {"Shift", {LeftShiftKey}},
    {"Alt", {0x38}},
}};

constexpr std::uint8_t F1Make = 0x3B;
constexpr int FunctionKeys = 10;

}  // namespace

std::optional<TypedCharacter> key_for_character(char character) {
  if (character == ' ') {
    return TypedCharacter{{0x39}, false};
  }
  for (const KeyRow& row : CharacterRows) {
    if (const std::size_t at = row.plain.find(character); at != std::string_view::npos) {
      return TypedCharacter{{static_cast<std::uint8_t>(row.first_make + at)}, false};
    }
    // '%' is at index 4 of the first shifted row, so it is key 0x02 + 4 = 0x06 with Shift.
    if (const std::size_t at = row.shifted.find(character); at != std::string_view::npos) {
      return TypedCharacter{{static_cast<std::uint8_t>(row.first_make + at)}, true};
    }
  }
  return std::nullopt;
}

std::optional<PcKey> key_named(std::string_view name) {
  for (const NamedKey& named : NamedKeys) {
    if (named.name == name) {
      return named.key;
    }
  }
  if (name.size() >= 2 && name[0] == 'F') {
    const std::string digits(name.substr(1));
    // At most two digits reach std::stoi, so it cannot throw; "F10" gives 0x3B + 9 = 0x44. A bare
    // "F" never gets here and is looked up as a character below.
    if (digits.find_first_not_of("0123456789") == std::string::npos && digits.size() <= 2) {
      const int number = std::stoi(digits);
      if (number >= 1 && number <= FunctionKeys) {
        return PcKey{static_cast<std::uint8_t>(F1Make + number - 1)};
      }
    }
  }
  if (name.size() == 1) {
    if (const std::optional<TypedCharacter> typed = key_for_character(name[0])) {
      return typed->key;
    }
  }
  return std::nullopt;
}

std::vector<std::uint8_t> make_codes(PcKey key) {
  if (key.extended) {
    return {ExtendedPrefix, key.make};
  }
  return {key.make};
}

std::vector<std::uint8_t> break_codes(PcKey key) {
  // Enter, 0x1C, is released as 0x9C; Up as 0xE0 0xC8, the prefix unchanged.
  const auto code = static_cast<std::uint8_t>(key.make | BreakBit);
  if (key.extended) {
    return {ExtendedPrefix, code};
  }
  return {code};
}

std::vector<std::uint8_t> codes_for_typing(const TypedCharacter& typed) {
  std::vector<std::uint8_t> codes;
  auto append = [&codes](const std::vector<std::uint8_t>& more) {
    codes.insert(codes.end(), more.begin(), more.end());
  };
  const PcKey shift{LeftShiftKey};
  // Shift must go down first and up last: 'A' becomes 2A 1E 9E AA.
  if (typed.shifted) {
    append(make_codes(shift));
  }
  append(make_codes(typed.key));
  append(break_codes(typed.key));
  if (typed.shifted) {
    append(break_codes(shift));
  }
  return codes;
}

}  // namespace host
