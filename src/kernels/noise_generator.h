#pragma once

#include <cstdint>

#include "kernels/kernel_types.h"

namespace kernels {

// The 16-bit shift register behind the program's noise. Its state starts here once per run and
// carries on from draw to draw.
inline constexpr std::uint16_t RandomStartState = 0x0F0F;

// Advances `state` by one step and returns the new state, which is the word drawn.
std::uint16_t next_random_word(std::uint16_t& state);

// Fills `code` with words drawn from `state`, each stored as the processor stores a word: low
// byte first, in ascending addresses.
void fill_random_code(EncodedSignal& code, std::uint16_t& state);

}  // namespace kernels
