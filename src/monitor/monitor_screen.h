#pragma once

#include <cstdint>

// The signal monitor's graphics screen: its fixed parts and the values that change.
namespace monitor {

inline constexpr std::uint8_t GridColour = 9;
inline constexpr std::uint8_t TraceColour = 10;
inline constexpr std::uint8_t TraceOnGridColour = 11;  // what a trace dot on a grid dot shows
inline constexpr std::uint8_t RedLineColour = 12;
inline constexpr std::uint8_t KeyNameColour = 14;
inline constexpr std::uint8_t ValueColour = 15;
inline constexpr std::uint8_t Black = 0;

// The plot: sample 0 at the top row, 255 at the bottom; one column a sample from the left.
inline constexpr std::uint16_t TraceLeft = 80;
inline constexpr std::uint16_t TraceTop = 56;
inline constexpr std::uint16_t RedLineRow = 344;
// Where every column's last dot is taken to be on entering the screen.
inline constexpr std::uint16_t EntryDotRow = 112;

// Graphics mode, the labels with their key names in yellow, and the grid.
void draw_monitor_screen();
// The source, the volume and the two aids as they are now, in white.
void show_monitor_values();

}  // namespace monitor
