#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "block_stream/detection_options.h"
#include "kernels/kernel_types.h"

namespace scan {

// One occurrence of a pattern: the block that shows it best, where the pattern starts in the
// recording there, and its agreement statistics.
struct OccurrenceEvent {
  std::size_t source = 0;
  std::string file;
  std::size_t pattern = 0;  // from 1
  std::size_t block_number = 0;
  std::size_t first_block = 0;  // the blocks that saw it, first to last
  std::size_t last_block = 0;
  std::int64_t start_sample = 0;
  unsigned coincidence = 0;
  std::uint16_t best_agreement = 0;  // the agreement count at that start
  kernels::ComparisonStats stats;
  std::optional<double> gain_db;        // with a gain set: the recording's
  std::optional<double> speed_percent;  // with speeds compared: the matching variant's
};

// Writes detections as JSON Lines. By default the blocks that see one occurrence (consecutive
// blocks whose best alignment puts the pattern at the same start) become one event, the block
// with the highest coincidence kept, written once a block no longer sees it; `every_block`
// writes one event per detecting block. A block is a detection of a pattern at that pattern's
// threshold. With speeds compared, the matched variant's code places the occurrence and its
// speed is given; with a gain set, the source's gain. A live source's events are flushed as
// they are written.
class OccurrenceEvents final : public block_stream::BlockListener {
 public:
  // `files`: each source's name, as the events give it.
  OccurrenceEvents(std::ostream& out, const block_stream::PreparedPatterns& patterns,
                   const block_stream::PatternThresholds& thresholds, bool every_block,
                   std::vector<std::string> files)
      : out_(out),
        patterns_(patterns),
        thresholds_(thresholds),
        every_block_(every_block),
        files_(std::move(files)) {}

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  // The source's last occurrences are complete.
  void source_ended(const block_stream::SourceEnd& end) override;

 private:
  void write(const OccurrenceEvent& event);

  std::ostream& out_;
  const block_stream::PreparedPatterns& patterns_;
  block_stream::PatternThresholds thresholds_;
  bool every_block_;
  std::vector<std::string> files_;
  std::optional<double> gain_db_;  // of the source being told
  std::array<std::optional<OccurrenceEvent>, kernels::PatternSlots> open_{};
};

}  // namespace scan
