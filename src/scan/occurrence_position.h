#pragma once

#include <cstdint>

#include "kernels/kernel_types.h"

namespace scan {

// Where the pattern starts in the recording at `pass` of block `block_number` (from 1): the
// history block starts a block before. Before the recording (the first block's history is
// noise) it is negative.
inline std::int64_t pattern_start_sample(std::size_t block_number, std::size_t pass) {
  return (static_cast<std::int64_t>(block_number) - 2) *
             static_cast<std::int64_t>(kernels::BlockSamples) +
         static_cast<std::int64_t>(pass);
}

}  // namespace scan
