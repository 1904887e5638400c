#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "block_stream/block_statistics.h"
#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

namespace testing_support {

// The statistics of every whole block of `recording` held in memory, in block order, worked
// out apart from the block stream for its tests to compare with: each block smoothed and
// encoded, then compared after the code of the block before it (the first after the history a
// comparison run begins with). The blocks are spread over `jobs` threads; the result does not
// depend on their number. The rest after the last whole block is not compared.
std::vector<kernels::SlotStats> scan_recording(std::span<const std::uint8_t> recording,
                                               const block_stream::PreparedPatterns& patterns,
                                               kernels::KernelForm form, unsigned jobs);

}  // namespace testing_support
