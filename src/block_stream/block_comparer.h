#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "block_stream/speed_variants.h"
#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// One source's comparison state: the code of its previous block. Each block is compared after
// that code, the first (and the first after reset_history) after the noise history a live run
// starts with, so that its blocks give what the scan of the same sound gives.
class BlockComparer {
 public:
  // `patterns` and `speed_variants` (none: the patterns as they are; else every block compared
  // with all their variants) must outlive the comparer.
  BlockComparer(std::size_t source, kernels::KernelForm form, const PreparedPatterns& patterns,
                const SpeedVariants* speed_variants = nullptr);

  std::size_t source() const { return source_; }

  // Compares the source's next block of 18,432 samples, which starts at `first_sample` of its
  // sound. The block's pointers refer to the comparer and hold until its next call.
  ComparedBlock compare(std::span<const std::uint8_t, kernels::BlockSamples> samples,
                        std::int64_t first_sample);
  // The next block is compared as a first: after the noise history, numbered 1 (after a gap,
  // so that nothing of the sound before it is taken for its history).
  void reset_history() { blocks_ = 0; }

 private:
  std::size_t source_;
  kernels::KernelForm form_;
  const PreparedPatterns* patterns_;
  const SpeedVariants* speed_variants_;
  kernels::EncodedSignal first_history_;
  // The last block's code and the one before it, taking turns.
  std::array<kernels::EncodedSignal, 2> codes_{};
  std::size_t live_ = 0;  // which of codes_ is the last block's
  std::size_t blocks_ = 0;
  std::vector<kernels::ComparisonStats> stats_;
  MatchedVariants matched_;
};

}  // namespace block_stream
