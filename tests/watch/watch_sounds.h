#pragma once

#include <cstdint>
#include <vector>

#include "kernels/kernel_types.h"
#include "placed_patterns.h"

namespace watch_testing {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t Block = kernels::BlockSamples;

using block_stream_testing::loud_noise;
using block_stream_testing::recording_with;
// Where an occurrence laid in at `offset` is told, in seconds.
double seconds_of(std::int64_t offset);

}  // namespace watch_testing
