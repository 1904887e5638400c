#pragma once

#include <cstddef>

#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// The patterns as the comparison holds them: slots 1 to `count` filled in pattern order.
struct PreparedPatterns {
  kernels::AgreementTable agreement_table{};
  kernels::PatternCodes codes{};
  std::size_t count = 0;
};

// The statistics of every pattern for one block, given the codes of the block before it and of
// the block itself: one call of the kernel for that many patterns. The plain form, which exists
// for one pattern only, is called once per pattern, each time on the same two codes.
kernels::SlotStats compare_block(kernels::KernelForm form, const PreparedPatterns& patterns,
                                 const kernels::EncodedSignal& history_code,
                                 const kernels::EncodedSignal& live_code);

}  // namespace block_stream
