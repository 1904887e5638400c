#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"
#include "kernels/packed_correlation.h"

namespace block_stream {

// Up to three patterns in the kernels' slots, slots 1 to `count` filled: what the plain and
// 64-bit forms take in one call, and how the speed variants are packed.
struct PatternGroup {
  kernels::AgreementTable agreement_table{};
  kernels::PatternCodes codes{};
  std::size_t count = 0;
};

// The statistics of every pattern of a group for one block, given the codes of the block before
// it and of the block itself: one call of the kernel for that many patterns. The plain form,
// which exists for one pattern only, is called once per pattern, each time on the same two codes.
kernels::SlotStats compare_group(kernels::KernelForm form, const PatternGroup& group,
                                 const kernels::EncodedSignal& history_code,
                                 const kernels::EncodedSignal& live_code);

// Any number of patterns in pattern order, and for the fast form their coefficients, prepared
// once (PackedPatterns::memory_bytes_per_pattern(order) a pattern) and kept for as long as they are
// compared with.
struct PreparedPatterns {
  kernels::AgreementTable agreement_table{};
  std::vector<kernels::EncodedSignal> codes;
  kernels::spectral::PackedPatterns spectral;  // with the fast form only

  std::size_t count() const { return codes.size(); }
};

// The patterns made ready to be compared in `form` with blocks in `order` (see
// spectral::BlockOrder: consecutive blocks, several at a time, cost less and take more memory).
PreparedPatterns prepare_patterns(
    const kernels::AgreementTable& agreement_table, std::vector<kernels::EncodedSignal> codes,
    kernels::KernelForm form = kernels::KernelForm::Fast,
    kernels::spectral::BlockOrder order = kernels::spectral::BlockOrder::Any);

// The codes a block is compared on.
struct BlockCodes {
  const kernels::EncodedSignal* history_code = nullptr;
  const kernels::EncodedSignal* live_code = nullptr;
};

// The statistics of every pattern for each of `blocks`: stats[block * patterns.count() +
// pattern]. The fast form compares all patterns with the blocks at once, each pattern's
// coefficients read once for several blocks; the others take the patterns three at a time.
void compare_blocks(kernels::KernelForm form, const PreparedPatterns& patterns,
                    std::span<const BlockCodes> blocks, std::span<kernels::ComparisonStats> stats);

// The same for one block.
void compare_block(kernels::KernelForm form, const PreparedPatterns& patterns,
                   const kernels::EncodedSignal& history_code,
                   const kernels::EncodedSignal& live_code,
                   std::span<kernels::ComparisonStats> stats);

}  // namespace block_stream
