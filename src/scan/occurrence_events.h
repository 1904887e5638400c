#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "block_stream/block_statistics.h"
#include "block_stream/detection_options.h"
#include "block_stream/speed_variants.h"
#include "kernels/kernel_types.h"

namespace scan {

// One occurrence of a pattern: the block that shows it best, where the pattern starts in the
// recording there, and its agreement statistics.
struct OccurrenceEvent {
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
// with the highest coincidence kept; `every_block` writes one event per detecting block. A
// block is a detection of a pattern at that pattern's threshold.
class OccurrenceEvents {
 public:
  OccurrenceEvents(std::ostream& out, const block_stream::PreparedPatterns& patterns,
                   const block_stream::PatternThresholds& thresholds, bool every_block)
      : out_(out), patterns_(patterns), thresholds_(thresholds), every_block_(every_block) {}

  // `matched`, with the patterns compared at several speeds: the variant that each pattern's
  // statistics are of, whose code places the occurrence and whose speed the event gives.
  void block_compared(const std::string& file, std::size_t block_number,
                      const kernels::SlotStats& slot_stats,
                      const kernels::EncodedSignal& history_code,
                      const kernels::EncodedSignal& live_code,
                      const block_stream::MatchedVariants* matched = nullptr);
  // The gain of the recording whose blocks come next, which its events give from then on.
  void recording_gain(double gain_db) { gain_db_ = gain_db; }
  // The recording's last occurrences are complete.
  void recording_ended();

 private:
  void write(const OccurrenceEvent& event);

  std::ostream& out_;
  const block_stream::PreparedPatterns& patterns_;
  block_stream::PatternThresholds thresholds_;
  bool every_block_;
  std::optional<double> gain_db_;
  std::array<std::optional<OccurrenceEvent>, kernels::PatternSlots> open_{};
};

}  // namespace scan
