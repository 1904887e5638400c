#pragma once

#include <cstdint>
#include <span>

#include "kernels/kernel_types.h"

namespace kernels {

// What every 3-second block goes through before it takes part in a comparison, a pattern as
// well as a captured block: smoothed in place, then reduced to its rise bits.
void encode_block(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code);

}  // namespace kernels
