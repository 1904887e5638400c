#include "scan/calibration_listener.h"

#include <algorithm>
#include <utility>

#include "kernels/coincidence.h"

namespace scan {

CalibrationListener::CalibrationListener(
    std::size_t pattern_count, const std::vector<block_stream::RecordingEntry>& recordings,
    std::size_t background_recordings, ScanProgress* progress,
    std::function<void(const std::string&)> problem)
    : recordings_(recordings),
      background_recordings_(background_recordings),
      progress_(progress),
      problem_(std::move(problem)),
      patterns_(pattern_count),
      best_(pattern_count, 0) {}

void CalibrationListener::recording_started(std::size_t recording, double duration_s) {
  std::fill(best_.begin(), best_.end(), 0);
  if (progress_ != nullptr) {
    progress_->recording_started(recording, duration_s);
  }
}

void CalibrationListener::block_compared(std::size_t recording, std::size_t block_number,
                                         const kernels::SlotStats& slot_stats,
                                         const kernels::EncodedSignal& /*history_code*/,
                                         const kernels::EncodedSignal& /*live_code*/) {
  if (progress_ != nullptr) {
    progress_->block_compared(recording, block_number);
  }
  const bool background = recording < background_recordings_;
  background_blocks_ += background ? 1 : 0;
  for (std::size_t slot = 0; slot < patterns_.size(); ++slot) {
    const unsigned coincidence = kernels::compute_coincidence(slot_stats[slot]);
    PatternBackground& pattern = patterns_[slot];
    if (!background) {
      best_[slot] = std::max(best_[slot], coincidence);
      continue;
    }
    if (pattern.counts.size() <= coincidence) {
      pattern.counts.resize(coincidence + 1, 0);
    }
    ++pattern.counts[coincidence];
    if (coincidence > pattern.highest || background_blocks_ == 1) {
      pattern.highest = coincidence;
      pattern.highest_recording = recording;
      pattern.highest_block = block_number;
    }
  }
}

void CalibrationListener::recording_ended(std::size_t recording,
                                          const block_stream::RecordingEnd& end) {
  if (progress_ != nullptr) {
    progress_->recording_ended(recording);
  }
  if (end.not_sound) {
    return;
  }
  if (!end.failure.empty()) {
    fail(end.failure);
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
