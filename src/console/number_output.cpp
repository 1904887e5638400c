/*
 * Turns 16-bit unsigned numbers into digit characters, either sent to the screen through put_char
 * or written into a caller's buffer. Both routes first collect the digits in reverse, then emit
 * padding up to the width and walk the digits backwards.
 */
#include "console/number_output.h"

#include <array>

#include "console/text_screen.h"
#include "state/app_state.h"

namespace console {

namespace {

constexpr std::size_t MaxDigits = 5;  // 65,535

struct Digits {
  std::array<char, MaxDigits> characters{};  // least significant first
  std::uint8_t count = 0;
};

Digits digits_of(std::uint16_t value, std::uint16_t radix) {
  Digits digits;
  // Testing after the division lets zero still yield one digit; 407 in radix 10 gives '7', '0',
  // '4' and a count of 3.
  do {
    digits.characters[digits.count++] = static_cast<char>('0' + value % radix);
    value = static_cast<std::uint16_t>(value / radix);
  } while (value != 0);
  return digits;
}

void print_in_radix(std::uint16_t value, std::uint8_t width, std::uint16_t radix) {
  const Digits digits = digits_of(value, radix);
  for (unsigned pad = digits.count; pad < width; ++pad) {
    put_char(' ');
  }
  for (unsigned i = digits.count; i > 0; --i) {
    put_char(digits.characters[i - 1]);
  }
}

}  // namespace

void print_decimal(std::uint16_t value, std::uint8_t width) {
  print_in_radix(value, width, 10);
}

void print_hex(std::uint16_t value, std::uint8_t width) {
  print_in_radix(value, width, 16);
}

// Value 7 in width 3 writes "007". No terminator is added, and the buffer needs room for the
// longer of width and digit count.
char* format_decimal_zero(std::uint16_t value, std::uint8_t width, char* destination) {
  const Digits digits = digits_of(value, 10);
  for (unsigned pad = digits.count; pad < width; ++pad) {
    *destination++ = '0';
  }
  for (unsigned i = digits.count; i > 0; --i) {
    *destination++ = digits.characters[i - 1];
  }
  return destination;
}

void print_dsp_version() {
  const state::DspVersion version = state::app().card.dsp_version;
  print_decimal(version.major, 1);
  put_char('.');
  print_decimal(version.minor, 2);
}

}  // namespace console
