#pragma once

#include <cstdint>

namespace console {

// Unsigned numbers right-aligned in a field of blanks; a longer number is printed whole.
void print_decimal(std::uint16_t value, std::uint8_t width);
void print_hex(std::uint16_t value, std::uint8_t width);
// Writes the digits left-filled with zeros; returns the position after the last one.
char* format_decimal_zero(std::uint16_t value, std::uint8_t width, char* destination);
// The DSP version as major.minor, the minor number in two columns.
void print_dsp_version();

}  // namespace console
