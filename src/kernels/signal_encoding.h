#pragma once

#include <cstdint>
#include <span>

namespace kernels {

// Three in-place smoothing passes over samples 1 to `count`; samples 0 and count + 1 are read but
// never changed. `samples` holds at least count + 2 samples.
void smooth_samples(std::span<std::uint8_t> samples, std::uint16_t count);

// Rise bits of the first 16 × `groups` samples into the 2 × `groups` bytes of `code`: group g goes
// to 16-bit word groups − 1 − g, earliest sample in bit 15. The last sample has no successor among
// the samples handed in, so its rise bit is 0.
void encode_signal(std::span<const std::uint8_t> samples, std::uint16_t groups,
                   std::span<std::uint8_t> code);

}  // namespace kernels
