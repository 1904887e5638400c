#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "block_stream/block_listener.h"
#include "kernels/kernel_types.h"

namespace watch {

// One occurrence of a pattern in a source: the block that shows it best and where the pattern
// starts there.
struct Occurrence {
  std::size_t pattern = 0;  // slot, from 0
  std::int64_t start_sample = 0;
  unsigned coincidence = 0;
  std::uint16_t best_agreement = 0;  // the agreement count at that start
  kernels::ComparisonStats stats;
  std::optional<double> speed_percent;  // with speeds compared: the matching variant's
  std::size_t first_block = 0;          // the blocks that saw it
  std::size_t last_block = 0;
};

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

// Turns a source's compared blocks into occurrences. Blocks in a row that put the pattern at
// starts less than a block apart see one occurrence, which is told, with its best block, once a
// block has been compared that does not see it again; a block that sees a pattern starting a
// block or more later sees a new occurrence. With a hold-off, an occurrence that starts within
// it of the last one told is folded into that one's count instead of told.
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
  std::array<std::optional<Occurrence>, kernels::PatternSlots> open_{};
  std::array<std::optional<HoldOff>, kernels::PatternSlots> hold_off_{};
};

}  // namespace watch
