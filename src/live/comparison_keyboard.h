#pragma once

#include <cstdint>

namespace live {

// Vector 9 during a comparison: raw key events straight from the keyboard controller.
void install_keyboard_handler();
void restore_keyboard_handler();
void comparison_keyboard_handler();

// What one key byte does during a comparison (the table of the handler, without the port
// work); Esc's release leaves the run and does not come back.
void act_on_comparison_key(std::uint8_t scan_code);

// The Esc action: stops the capture, gives the keyboard back, logs the end of the run and
// enters the main menu.
[[noreturn]] void leave_comparison();

}  // namespace live
