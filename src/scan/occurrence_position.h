#pragma once

#include <cstdint>
#include <vector>

#include "kernels/kernel_types.h"

namespace scan {

// One alignment of the pattern against the stream of history and live code: at pass p (1 to
// 18,432) the pattern lies over the stream's samples p to p + 18,431, counted from the first
// sample of the history block.
struct Alignment {
  std::size_t pass = 0;
  std::uint16_t agreement_count = 0;
};

// The agreement count of every pass, in pass order: the counts whose sum, minimum and maximum
// the comparison gives.
std::vector<std::uint16_t> agreement_counts(const kernels::EncodedSignal& history_code,
                                            const kernels::EncodedSignal& live_code,
                                            const kernels::EncodedSignal& pattern_code);

// The pass with the most agreeing bits; the earliest of equals.
Alignment best_alignment(const kernels::EncodedSignal& history_code,
                         const kernels::EncodedSignal& live_code,
                         const kernels::EncodedSignal& pattern_code);

// Where the pattern starts in the recording at `pass` of block `block_number` (from 1): the
// history block starts a block before. Before the recording (the first block's history is
// noise) it is negative.
inline std::int64_t pattern_start_sample(std::size_t block_number, std::size_t pass) {
  return (static_cast<std::int64_t>(block_number) - 2) *
             static_cast<std::int64_t>(kernels::BlockSamples) +
         static_cast<std::int64_t>(pass);
}

}  // namespace scan
