#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "kernels/kernel_types.h"

namespace kernels {

// What every 3-second block goes through before it takes part in a comparison, a pattern as
// well as a captured block: smoothed in place, then reduced to its rise bits. The same samples
// and code as smooth_samples over samples 1 to 18,430 followed by encode_signal, in one sweep;
// the AVX2 form where the processor has it, else the portable one.
void encode_block(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code);

// The two forms encode_block chooses from. The AVX2 form is called only where
// avx2_encoding_available() says the processor has AVX2. Both smooth the block as 16 stretches
// side by side, each started from a guess and checked against the exact state; they return the
// number of 16-sample tiles they had to smooth again one sample after the other because a guess
// had not died out, which is for tests and benchmarks.
std::size_t encode_block_portable(std::span<std::uint8_t, BlockSamples> samples,
                                  EncodedSignal& code);
std::size_t encode_block_avx2(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code);
bool avx2_encoding_available();

}  // namespace kernels
