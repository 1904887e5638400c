#pragma once

#include <array>
#include <cstdint>

namespace shell {

// The span of a main-menu cell that its highlight covers.
struct MenuCell {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
  std::uint8_t width = 0;
};

// One row of cells a line, as on the screen.
// clang-format off
inline constexpr std::array<MenuCell, 16> MenuCells{{
    {9, 13, 15},                              // SIGNAL SOURCE
    {11, 25, 15}, {11, 41, 15}, {11, 57, 15},  // RECORD patterns 1 to 3
    {13, 25, 15}, {13, 41, 15}, {13, 57, 15},  // PLAY patterns 1 to 3
    {15, 25, 15}, {15, 41, 15}, {15, 57, 15},  // remarks 1 to 3
    {17, 13, 12},                             // COMPARISON
    {17, 30, 3},  {17, 46, 3},  {17, 62, 3},   // Yes/No for patterns 1 to 3
    {19, 13, 18},                             // TEST PERFORMANCE
    {21, 13, 6},                              // EXIT
}};
// clang-format on

inline constexpr std::uint16_t SignalSourceCell = 0;
inline constexpr std::uint16_t FirstRecordCell = 1;
inline constexpr std::uint16_t FirstPlayCell = 4;
inline constexpr std::uint16_t FirstRemarkCell = 7;
inline constexpr std::uint16_t ComparisonCell = 10;
inline constexpr std::uint16_t FirstSelectionCell = 11;
inline constexpr std::uint16_t TestPerformanceCell = 14;
inline constexpr std::uint16_t ExitCell = 15;

// The pattern columns of the RECORD, PLAY, REMARK and COMPARISON rows lie 16 cells apart.
inline constexpr std::uint8_t PatternColumnStep = 16;
inline constexpr std::uint8_t RemarkRow = 15;
inline constexpr std::uint8_t FirstRemarkColumn = 25;

// Highlights the cell, or removes its highlight.
void toggle_menu_highlight(std::uint16_t cell);

}  // namespace shell
