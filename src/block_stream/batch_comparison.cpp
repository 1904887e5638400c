#include "block_stream/batch_comparison.h"

#include <algorithm>
#include <array>
#include <span>

#include "block_stream/first_history.h"
#include "block_stream/parallel_blocks.h"
#include "kernels/block_encoding.h"

namespace block_stream {

BatchComparison::BatchComparison(const PreparedPatterns& patterns, const StreamSettings& settings)
    : patterns_(patterns),
      settings_(settings),
      first_history_(first_history_code()),
      carried_code_(first_history_) {}

void BatchComparison::compare(const Batch& batch) {
  if (!codes_.empty()) {
    carried_code_ = codes_.back();
  }
  const std::size_t count = batch.blocks.size();
  codes_.resize(count);
  slot_stats_.resize(count);
  matched_.resize(settings_.speed_variants != nullptr ? count : 0);
  for_each_block(count, settings_.jobs, [&](std::size_t index) {
    kernels::PatternSamples samples;
    std::copy_n(batch.samples.begin() + static_cast<std::ptrdiff_t>(index * kernels::BlockSamples),
                samples.size(), samples.begin());
    kernels::encode_block(samples, codes_[index]);
  });
  if (settings_.speed_variants != nullptr) {
    compare_at_speeds(batch);
    return;
  }
  for_each_block(count, settings_.jobs, [&](std::size_t index) {
    slot_stats_[index] =
        compare_block(settings_.form, patterns_, history_of(batch, index), codes_[index]);
  });
}

void BatchComparison::compare_at_speeds(const Batch& batch) {
  // Runs of blocks spread over the threads, each run compared variant group by group; shorter
  // runs where a long one would leave threads without work.
  const std::size_t count = batch.blocks.size();
  const std::size_t run_blocks = std::clamp<std::size_t>(
      (count + settings_.jobs - 1) / settings_.jobs, 1, BlocksPerVariantRun);
  const std::size_t runs = (count + run_blocks - 1) / run_blocks;
  for_each_block(runs, settings_.jobs, [&](std::size_t run) {
    const std::size_t first = run * run_blocks;
    const std::size_t size = std::min(run_blocks, count - first);
    std::array<BlockCodes, BlocksPerVariantRun> blocks;
    std::array<VariantComparison, BlocksPerVariantRun> best;
    for (std::size_t at = 0; at < size; ++at) {
      blocks[at] = {&history_of(batch, first + at), &codes_[first + at]};
    }
    compare_blocks_at_speeds(settings_.form, *settings_.speed_variants,
                             std::span(blocks).first(size), std::span(best).first(size));
    for (std::size_t at = 0; at < size; ++at) {
      slot_stats_[first + at] = best[at].slot_stats;
      matched_[first + at] = best[at].matched;
    }
  });
}

const kernels::EncodedSignal& BatchComparison::history_of(const Batch& batch,
                                                          std::size_t index) const {
  return batch.blocks[index].number == 1 ? first_history_
         : index == 0                    ? carried_code_
                                         : codes_[index - 1];
}

ComparedBlock BatchComparison::block(const Batch& batch, std::size_t index) const {
  const BatchBlock& told = batch.blocks[index];
  return {told.recording,
          told.number,
          static_cast<std::int64_t>((told.number - 1) * kernels::BlockSamples),
          &slot_stats_[index],
          &history_of(batch, index),
          &codes_[index],
          settings_.speed_variants != nullptr ? &matched_[index] : nullptr};
}

}  // namespace block_stream
