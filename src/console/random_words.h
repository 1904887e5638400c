#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel_types.h"

namespace console {

// The 16-bit shift register behind the program's noise; its state carries on for the run.
std::uint16_t random_word();
void fill_random(std::uint16_t* destination, std::size_t count);
// The 1,152 words of a code, from the same generator.
void fill_random(kernels::EncodedSignal& code);

}  // namespace console
