#pragma once

#include <cstdint>

namespace live {

// Scrolls the value into its box's history row, marks it when it reaches the threshold, and for
// a detection counts, logs and (when switched on) saves the block. box: 1 to 3.
void show_coincidence(std::uint16_t value, std::uint8_t box);

// How fast the current block was handled, in percent of real time: 5,450 / elapsed ticks, the
// ticks measured to a fraction so that a fast block never divides by zero.
std::uint16_t performance_percent();
void show_performance();

}  // namespace live
