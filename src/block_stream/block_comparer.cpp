/*
 * Compares one source's blocks as they are handed in, one per call, with the code of the previous
 * block kept between calls. Codes, statistics and matched variants live in the comparer, and the
 * returned block only points to them.
 */
#include "block_stream/block_comparer.h"

#include <algorithm>
#include <utility>

#include "block_stream/first_history.h"
#include "kernels/block_encoding.h"

namespace block_stream {

BlockComparer::BlockComparer(std::size_t source, kernels::KernelForm form,
                             const PreparedPatterns& patterns, const SpeedVariants* speed_variants)
    : source_(source),
      form_(form),
      patterns_(&patterns),
      speed_variants_(speed_variants),
      first_history_(first_history_code()),
      stats_(patterns.count()) {}

ComparedBlock BlockComparer::compare(std::span<const std::uint8_t, kernels::BlockSamples> samples,
                                     std::int64_t first_sample) {
  // The last block's code becomes the history and the other entry is overwritten: with live_ at 0,
  // history is codes_[0] and the new code goes to codes_[1].
  const std::size_t history = live_;
  live_ = 1 - live_;
  // reset_history only zeroes blocks_, so this test is what keeps the older code out of the
  // comparison.
  const kernels::EncodedSignal& history_code = blocks_ == 0 ? first_history_ : codes_[history];
  kernels::PatternSamples smoothed;
  std::copy(samples.begin(), samples.end(), smoothed.begin());
  kernels::encode_block(smoothed, codes_[live_]);
  if (speed_variants_ == nullptr) {
    compare_block(form_, *patterns_, history_code, codes_[live_], stats_);
  } else {
    const BlockCodes codes{&history_code, &codes_[live_]};
    VariantComparison best;
    compare_blocks_at_speeds(form_, *speed_variants_, std::span(&codes, 1), std::span(&best, 1));
    stats_ = std::move(best.stats);
    matched_ = std::move(best.matched);
  }
  ++blocks_;
  return {source_,
          blocks_,
          first_sample,
          stats_,
          &history_code,
          &codes_[live_],
          speed_variants_ != nullptr ? &matched_ : nullptr};
}

}  // namespace block_stream
