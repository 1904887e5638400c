#include "host/terminal/terminal_keys.h"

#include <array>

namespace host {

namespace {

constexpr PcKey Home{0x47, true};
constexpr PcKey Up{0x48, true};
constexpr PcKey PageUp{0x49, true};
constexpr PcKey Left{0x4B, true};
constexpr PcKey Right{0x4D, true};
constexpr PcKey End{0x4F, true};
constexpr PcKey Down{0x50, true};
constexpr PcKey PageDown{0x51, true};
constexpr PcKey Insert{0x52, true};
constexpr PcKey Delete{0x53, true};
constexpr PcKey F1{0x3B};
constexpr PcKey F2{0x3C};
constexpr PcKey F3{0x3D};
constexpr PcKey F4{0x3E};
constexpr PcKey F5{0x3F};
constexpr PcKey F6{0x40};
constexpr PcKey F7{0x41};
constexpr PcKey F8{0x42};
constexpr PcKey F9{0x43};
constexpr PcKey F10{0x44};
constexpr PcKey F11{0x57};
constexpr PcKey Keypad5{0x4C};

struct NumberedKey {
  int number;
  PcKey key;
};

// "CSI number ~" as terminals send it: Home and End as 1 and 4 (tmux, xterm's VT220 keys) or
// 7 and 8 (rxvt, kitty), F1 to F4 as 11 to 14 (rxvt, kitty), and kitty's keypad 5.
constexpr std::array<NumberedKey, 21> TildeKeys{{
    {1, Home}, {2, Insert},        {3, Delete},      {4, End}, {5, PageUp}, {6, PageDown},
    {7, Home}, {8, End},           {11, F1},         {12, F2}, {13, F3},    {14, F4},
    {15, F5},  {17, F6},           {18, F7},         {19, F8}, {20, F9},    {21, F10},
    {23, F11}, {24, pc_keys::F12}, {57427, Keypad5},
}};

struct LetteredKey {
  char letter;
  PcKey key;
};

constexpr std::array<LetteredKey, 11> LetterKeys{{
    {'A', Up},
    {'B', Down},
    {'C', Right},
    {'D', Left},
    {'E', Keypad5},
    {'F', End},
    {'H', Home},
    {'P', F1},
    {'Q', F2},
    {'R', F3},
    {'S', F4},
}};

// The kitty protocol's numbers for keys without a character of their own.
// clang-format off
constexpr std::array<NumberedKey, 42> KittyKeys{{
    {27, pc_keys::Escape},
    {13, pc_keys::Enter},
    {9, pc_keys::Tab},
    {127, pc_keys::Backspace},
    {57358, {0x3A}},        // Caps Lock
    {57359, {0x46}},        // Scroll Lock
    {57360, {0x45}},        // Num Lock
    {57363, {0x5D, true}},  // Menu
    {57399, {0x52}},        // keypad 0
    {57400, {0x4F}},        // keypad 1
    {57401, {0x50}},        // keypad 2
    {57402, {0x51}},        // keypad 3
    {57403, {0x4B}},        // keypad 4
    {57404, {0x4C}},        // keypad 5
    {57405, {0x4D}},        // keypad 6
    {57406, {0x47}},        // keypad 7
    {57407, {0x48}},        // keypad 8
    {57408, {0x49}},        // keypad 9
    {57409, {0x53}},        // keypad .
    {57410, {0x35, true}},  // keypad /
    {57411, {0x37}},        // keypad *
    {57412, {0x4A}},        // keypad -
    {57413, {0x4E}},        // keypad +
    {57414, {0x1C, true}},  // keypad Enter
    {57417, {0x4B}},        // keypad Left (Num Lock off)
    {57418, {0x4D}},        // keypad Right
    {57419, {0x48}},        // keypad Up
    {57420, {0x50}},        // keypad Down
    {57421, {0x49}},        // keypad PgUp
    {57422, {0x51}},        // keypad PgDn
    {57423, {0x47}},        // keypad Home
    {57424, {0x4F}},        // keypad End
    {57425, {0x52}},        // keypad Insert
    {57426, {0x53}},        // keypad Delete
    {57441, pc_keys::Shift},
    {57442, pc_keys::Ctrl},
    {57443, pc_keys::Alt},
    {57444, {0x5B, true}},  // left Windows key
    {57447, {0x36}},        // right Shift
    {57448, {0x1D, true}},  // right Ctrl
    {57449, {0x38, true}},  // right Alt
    {57450, {0x5C, true}},  // right Windows key
}};
// clang-format on

constexpr int FirstPrintable = 0x20;
constexpr int LastPrintable = 0x7E;

template <class Table, class Wanted, class Field>
std::optional<PcKey> find_key(const Table& table, Wanted wanted, Field field) {
  for (const auto& entry : table) {
    if (entry.*field == wanted) {
      return entry.key;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<PcKey> key_for_tilde_number(int number) {
  return find_key(TildeKeys, number, &NumberedKey::number);
}

std::optional<PcKey> key_for_final_letter(char letter) {
  return find_key(LetterKeys, letter, &LetteredKey::letter);
}

std::optional<PcKey> key_for_kitty_number(int number) {
  if (number >= FirstPrintable && number <= LastPrintable) {
    if (const std::optional<TypedCharacter> typed = key_for_character(static_cast<char>(number))) {
      return typed->key;
    }
    return std::nullopt;
  }
  return find_key(KittyKeys, number, &NumberedKey::number);
}

}  // namespace host
