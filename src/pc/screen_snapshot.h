#pragma once

#include <array>
#include <cstdint>

namespace pc {

inline constexpr int TextColumns = 80;
inline constexpr int TextRows = 25;
inline constexpr int TextCells = TextColumns * TextRows;

// The text screen as the machine last published it for a front end.
struct ScreenSnapshot {
  std::array<std::uint8_t, TextCells * 2> cells{};  // (character, attribute) pairs in reading order
  std::uint8_t cursor_row = 0;                      // TextRows (one below the screen) = hidden
  std::uint8_t cursor_column = 0;
  std::uint64_t generation = 0;  // grows with every published change
};

}  // namespace pc
