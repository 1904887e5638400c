#pragma once

#include <cstdint>
#include <vector>

#include "kernels/kernel_types.h"

namespace watch_testing {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t Block = kernels::BlockSamples;

// A pattern the comparison takes well: 3 seconds of loud noise from `seed`.
Bytes loud_noise(std::uint32_t seed);
// `blocks` blocks of faint noise (a step or two about the card's zero) with `pattern` laid in
// at each of `offsets`.
Bytes recording_with(const Bytes& pattern, std::int64_t blocks,
                     const std::vector<std::int64_t>& offsets, std::uint32_t seed = 99);
// Where an occurrence laid in at `offset` is told, in seconds.
double seconds_of(std::int64_t offset);

}  // namespace watch_testing
