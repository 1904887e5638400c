#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>

#include "kernels/kernel_types.h"
#include "scan/block_statistics.h"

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
};

// Writes detections as JSON Lines. By default the blocks that see one occurrence (consecutive
// blocks whose best alignment puts the pattern at the same start) become one event, the block
// with the highest coincidence kept; `every_block` writes one event per detecting block.
class OccurrenceEvents {
 public:
  OccurrenceEvents(std::ostream& out, const PreparedPatterns& patterns, unsigned threshold,
                   bool every_block)
      : out_(out), patterns_(patterns), threshold_(threshold), every_block_(every_block) {}

  void block_compared(const std::string& file, std::size_t block_number,
                      const kernels::SlotStats& slot_stats,
                      const kernels::EncodedSignal& history_code,
                      const kernels::EncodedSignal& live_code);
  // The recording's last occurrences are complete.
  void recording_ended();

 private:
  void write(const OccurrenceEvent& event);

  std::ostream& out_;
  const PreparedPatterns& patterns_;
  unsigned threshold_;
  bool every_block_;
  std::array<std::optional<OccurrenceEvent>, kernels::PatternSlots> open_{};
};

}  // namespace scan
