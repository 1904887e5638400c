/*
 * Sorts the coincidences of compared blocks into the background's counts per pattern and the best
 * coincidence per recording that holds the patterns. The recording's index decides which: below
 * background_recordings_ a block feeds the counts, from there on it feeds best_, which
 * source_started clears and source_ended stores as a hit. The results are complete once the scan
 * has ended.
 */
#include "scan/calibration_listener.h"

#include <algorithm>
#include <utility>

#include "kernels/coincidence.h"

namespace scan {

// Keeps a reference to the recordings, so the caller's vector must outlive the listener.
CalibrationListener::CalibrationListener(
    std::size_t pattern_count, const std::vector<block_stream::RecordingEntry>& recordings,
    std::size_t background_recordings, std::function<void(const std::string&)> problem)
    : recordings_(recordings),
      background_recordings_(background_recordings),
      problem_(std::move(problem)),
      patterns_(pattern_count),
      best_(pattern_count, 0) {}

void CalibrationListener::source_started(const block_stream::SourceStart& /*start*/) {
  std::fill(best_.begin(), best_.end(), 0);
}

void CalibrationListener::block_compared(const block_stream::ComparedBlock& block) {
  const std::span<const kernels::ComparisonStats> slot_stats = block.stats;
  const bool background = block.source < background_recordings_;
  // Numbered from 1 again after every history reset: the block compared after the noise history.
  const bool first = block.number == 1;
  if (background) {
    // Raised before the slots are looked at, so background_blocks_ is already 1 while the first
    // counted block is handled.
    ++(first ? first_blocks_left_out_ : background_blocks_);
  }
  for (std::size_t slot = 0; slot < patterns_.size(); ++slot) {
    const unsigned coincidence = kernels::compute_coincidence(slot_stats[slot]);
    PatternBackground& pattern = patterns_[slot];
    if (!background) {
      best_[slot] = std::max(best_[slot], coincidence);
      continue;
    }
    if (first) {
      pattern.highest_first_block = std::max(pattern.highest_first_block, coincidence);
      continue;
    }
    // Grows on demand: after coincidences 3 and 5 the counts are 0, 0, 0, 1, 0, 1.
    if (pattern.counts.size() <= coincidence) {
      pattern.counts.resize(coincidence + 1, 0);
    }
    ++pattern.counts[coincidence];
    // The first counted block sets the place even at coincidence 0; on a later tie the earlier
    // block stays named.
    if (coincidence > pattern.highest || background_blocks_ == 1) {
      pattern.highest = coincidence;
      pattern.highest_recording = block.source;
      pattern.highest_block = block.number;
    }
  }
}

void CalibrationListener::source_ended(const block_stream::SourceEnd& end) {
  const std::size_t recording = end.source;
  if (end.not_sound) {
    return;
  }
  // A recording that broke off adds no hit, but background blocks already compared stay counted.
  if (!end.reading) {
    fail(end.reading.error());
    return;
  }
  if (recording < background_recordings_) {
    ++background_read_;
    return;
  }
  // A recording named as holding the patterns that holds no whole block would pass for one
  // where nothing was found.
  if (end.blocks == 0) {
    fail(recordings_[recording].path +
         " holds no whole 3-second block, so no hit (--pad-last-block compares a shorter one)");
    return;
  }
  for (std::size_t slot = 0; slot < patterns_.size(); ++slot) {
    patterns_[slot].hits.push_back(best_[slot]);
  }
}

void CalibrationListener::fail(const std::string& message) {
  problem_(message);
  failed_ = true;
}

}  // namespace scan
