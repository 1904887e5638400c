#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/recording_list.h"
#include "scan/threshold_calibration.h"

namespace scan {

// What a calibration scan gathers for one pattern.
struct PatternBackground {
  CoincidenceCounts counts;  // over the background's blocks, the first blocks left out
  unsigned highest = 0;      // the background's highest coincidence, and where it was
  std::size_t highest_recording = 0;
  std::size_t highest_block = 0;
  unsigned highest_first_block = 0;  // of the first blocks left out
  std::vector<unsigned> hits;        // per recording that holds the pattern, its best coincidence
};

// Gathers a calibration from the scan's stream: recordings below `background_recordings` are
// background only, the rest hold the patterns. Each block's coincidence is taken as the stream
// gives it, so every option that shapes the comparison shapes the calibration too. A background
// recording's first block is compared after the noise history, not after the sound before it as
// every later block is: its coincidence follows the noise history more than the sound, the same
// in every recording, so it is left out of the counts and only its highest kept. Otherwise a
// background cut into many files would calibrate differently from the same sound whole.
class CalibrationListener final : public block_stream::BlockListener {
 public:
  CalibrationListener(std::size_t pattern_count,
                      const std::vector<block_stream::RecordingEntry>& recordings,
                      std::size_t background_recordings,
                      std::function<void(const std::string&)> problem);

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd& end) override;

  const std::vector<PatternBackground>& patterns() const { return patterns_; }
  std::size_t background_blocks() const { return background_blocks_; }  // the counted ones
  std::size_t first_blocks_left_out() const { return first_blocks_left_out_; }
  std::size_t background_read() const { return background_read_; }  // read to their end
  bool failed() const { return failed_; }

 private:
  void fail(const std::string& message);

  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::size_t background_recordings_;
  std::function<void(const std::string&)> problem_;
  std::vector<PatternBackground> patterns_;
  std::vector<unsigned> best_;  // of the recording being read, per pattern
  std::size_t background_blocks_ = 0;
  std::size_t first_blocks_left_out_ = 0;
  std::size_t background_read_ = 0;
  bool failed_ = false;
};

}  // namespace scan
