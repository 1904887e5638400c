#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "block_stream/block_statistics.h"
#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// The history that the first block is compared after: 1,152 words from the pseudo-random
// generator's start state, in ascending address order, as a comparison run begins.
kernels::EncodedSignal first_history_code();

// How many whole blocks the recording holds from its first sample on; the rest is not compared.
std::size_t whole_blocks(std::size_t recording_samples);

// The statistics of every whole block of `recording`, in block order: each block smoothed and
// encoded, then compared after the code of the block before it. The blocks are spread over
// `jobs` threads; the result does not depend on their number.
std::vector<kernels::SlotStats> scan_recording(std::span<const std::uint8_t> recording,
                                               const PreparedPatterns& patterns,
                                               kernels::KernelForm form, unsigned jobs);

}  // namespace block_stream
