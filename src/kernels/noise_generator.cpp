/*
 * Draws 16-bit words from a shift register whose caller-held state is itself the last word drawn.
 */
#include "kernels/noise_generator.h"

namespace kernels {

std::uint16_t next_random_word(std::uint16_t& state) {
  // Taps at bits 1, 3 and 12 feed bit 15; bit 0 is dropped.
  const unsigned feedback = ((state >> 1) ^ (state >> 3) ^ (state >> 12)) & 1U;
  // From 0x0F0F the taps read 1, 1 and 0, so 0 enters and the state becomes 0x0787. State 0 would
  // stay 0.
  state = static_cast<std::uint16_t>((state >> 1) | (feedback << 15));
  return state;
}

void fill_random_code(EncodedSignal& code, std::uint16_t& state) {
  for (std::size_t byte = 0; byte < code.size(); byte += 2) {
    const std::uint16_t word = next_random_word(state);
    code[byte] = static_cast<std::uint8_t>(word & 0xFF);
    code[byte + 1] = static_cast<std::uint8_t>(word >> 8);
  }
}

}  // namespace kernels
