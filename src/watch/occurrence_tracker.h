#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/occurrence_grouping.h"
#include "kernels/kernel_types.h"

namespace watch {

using block_stream::Occurrence;

// Occurrences folded into the first of a hold-off, told when the hold-off has passed.
struct Repeats {
  std::size_t pattern = 0;
  std::size_t count = 0;  // the first included
  std::int64_t first_start_sample = 0;
  std::int64_t last_start_sample = 0;
};

struct TrackerSettings {
  std::vector<unsigned> thresholds;  // per pattern slot
  bool every_block = false;
  std::int64_t hold_off_samples = 0;  // 0: every occurrence told
};

// Turns a source's compared blocks into occurrences, as `block_stream::OccurrenceGrouping`
// groups them: neighbouring blocks whose detections overlap in time see one occurrence, told
// with its best block at the latest once the block after its last detecting one has been
// compared. With a hold-off, an occurrence that starts within it of the last one told is folded
// into that one's count instead of told.
class OccurrenceTracker {
 public:
  using OccurrenceSink = std::function<void(const Occurrence&)>;
  using RepeatsSink = std::function<void(const Repeats&)>;

  OccurrenceTracker(TrackerSettings settings, OccurrenceSink occurrences, RepeatsSink repeats);

  // `pattern_codes[p]`: the code pattern p is compared with, to place it in a block.
  void block_compared(const block_stream::ComparedBlock& block,
                      const std::vector<const kernels::EncodedSignal*>& pattern_codes);
  // The source's sound is interrupted (a gap) or over: what is open is complete, and so is
  // every hold-off.
  void flush();

 private:
  void tell(const Occurrence& occurrence);
  void close_hold_offs(std::int64_t earliest_next_start);

  struct HoldOff {
    Repeats repeats;
    std::int64_t until_sample = 0;  // an occurrence starting before it is folded
  };

  TrackerSettings settings_;
  OccurrenceSink occurrences_;
  RepeatsSink repeats_;
  block_stream::OccurrenceGrouping grouping_;
  std::vector<std::optional<HoldOff>> hold_off_;  // [pattern]
};

}  // namespace watch
