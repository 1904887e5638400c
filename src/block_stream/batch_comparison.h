#pragma once

#include <cstddef>
#include <vector>

#include "block_stream/batch_reader.h"
#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "block_stream/recording_stream.h"
#include "block_stream/speed_variants.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// Compares the blocks of one batch after another, spread over the threads: each block after
// the one before it, the last of a batch carried on to the first of the next, each recording's
// first block after the noise history a live run starts with.
class BatchComparison {
 public:
  BatchComparison(const PreparedPatterns& patterns, const StreamSettings& settings);

  void compare(const Batch& batch);
  // Block `index` of the batch compared last; its pointers hold until the next compare.
  ComparedBlock block(const Batch& batch, std::size_t index) const;

 private:
  const kernels::EncodedSignal& history_of(const Batch& batch, std::size_t index) const;
  void compare_at_speeds(const Batch& batch);

  const PreparedPatterns& patterns_;
  const StreamSettings& settings_;
  const kernels::EncodedSignal first_history_;
  // The code of the last block of the batch before: the history of the first of this one when
  // it continues the same recording.
  kernels::EncodedSignal carried_code_;
  std::vector<kernels::EncodedSignal> codes_;
  std::vector<kernels::ComparisonStats> stats_;  // [block * patterns + pattern]
  std::vector<MatchedVariants> matched_;
};

}  // namespace block_stream
