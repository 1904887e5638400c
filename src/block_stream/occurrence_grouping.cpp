/*
 * Drops the patterns below their threshold, places the others in the block and merges neighbouring
 * detections of one sound. Each pattern slot holds at most one open occurrence, which a block
 * extends, replaces or closes; closing hands it to the sink. Blocks must come in order, and flush
 * must follow the last one, or what is still open is not told.
 */
#include "block_stream/occurrence_grouping.h"

#include <cstdlib>
#include <utility>

#include "kernels/alignment_agreement.h"
#include "kernels/coincidence.h"

namespace block_stream {

namespace {

// What a detection covers from the pattern's start: the pattern.
constexpr auto CoveredSamples = static_cast<std::int64_t>(kernels::BlockSamples);

// The two tests may refer to different blocks: with the best match in block 4 and a weaker one in
// 5, block 6 passes because 5 + 1 == 6, yet its start is compared with the one from block 4.
bool same_occurrence(const Occurrence& open, const Occurrence& seen) {
  return open.source == seen.source && open.last_block + 1 == seen.block_number &&
         std::abs(open.start_sample - seen.start_sample) < CoveredSamples;
}

}  // namespace

OccurrenceGrouping::OccurrenceGrouping(std::vector<unsigned> thresholds, bool every_block,
                                       Sink complete)
    : thresholds_(std::move(thresholds)),
      every_block_(every_block),
      complete_(std::move(complete)),
      open_(thresholds_.size()) {}

void OccurrenceGrouping::block_compared(
    const ComparedBlock& block, const std::vector<const kernels::EncodedSignal*>& pattern_codes) {
  std::vector<bool> seen_again(open_.size());
  for (std::size_t slot = 0; slot < pattern_codes.size(); ++slot) {
    const kernels::ComparisonStats& stats = block.stats[slot];
    const unsigned coincidence = kernels::compute_coincidence(stats);
    if (coincidence < thresholds_[slot]) {
      continue;
    }
    const kernels::EncodedSignal& code =
        block.matched != nullptr ? *block.matched->code[slot] : *pattern_codes[slot];
    // Reached only by patterns at or above their threshold, so the others cost no placement.
    const kernels::Alignment best =
        kernels::best_alignment(*block.history_code, *block.live_code, code);
    Occurrence seen;
    seen.source = block.source;
    seen.pattern = slot;
    seen.block_number = block.number;
    seen.first_block = block.number;
    seen.last_block = block.number;
    seen.start_sample = pattern_start_sample(block, best.pass);
    seen.coincidence = coincidence;
    seen.best_agreement = best.agreement_count;
    seen.stats = stats;
    if (block.matched != nullptr) {
      seen.speed_percent = block.matched->speed_percent[slot];
    }
    // Nothing enters `open_` in this mode, so the loop below and flush find nothing to tell.
    if (every_block_) {
      complete_(seen);
      continue;
    }
    std::optional<Occurrence>& open = open_[slot];
    if (open && same_occurrence(*open, seen)) {
      seen_again[slot] = true;
      // A tie keeps the earlier block. A better block takes over `first_block`, so the range still
      // begins where the sound was first seen.
      if (seen.coincidence > open->coincidence) {
        seen.first_block = open->first_block;
        open = seen;
      } else {
        open->last_block = block.number;
      }
      continue;
    }
    if (open) {
      complete_(*open);
    }
    open = seen;
    seen_again[slot] = true;
  }
  // An occurrence this block did not see again is complete.
  for (std::size_t slot = 0; slot < open_.size(); ++slot) {
    if (open_[slot] && !seen_again[slot]) {
      complete_(*open_[slot]);
      open_[slot].reset();
    }
  }
}

void OccurrenceGrouping::flush() {
  for (std::optional<Occurrence>& open : open_) {
    if (open) {
      complete_(*open);
      open.reset();
    }
  }
}

}  // namespace block_stream
