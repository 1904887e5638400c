/*
 * Tells the first occurrence of a pattern at once and folds those starting within its hold-off
 * into one report of repeats. Blocks go to grouping_, which calls back into tell();
 * close_hold_offs then ends the spans that no later occurrence can reach.
 */
#include "watch/occurrence_tracker.h"

#include <cstdint>
#include <utility>

namespace watch {

OccurrenceTracker::OccurrenceTracker(TrackerSettings settings, OccurrenceSink occurrences,
                                     RepeatsSink repeats)
    : settings_(std::move(settings)),
      occurrences_(std::move(occurrences)),
      repeats_(std::move(repeats)),
      grouping_(settings_.thresholds, settings_.every_block,
                [this](const Occurrence& occurrence) { tell(occurrence); }),
      hold_off_(settings_.thresholds.size()) {}

void OccurrenceTracker::block_compared(
    const block_stream::ComparedBlock& block,
    const std::vector<const kernels::EncodedSignal*>& pattern_codes) {
  grouping_.block_compared(block, pattern_codes);
  // The next block places patterns from the start of this one on.
  close_hold_offs(block.first_sample);
}

void OccurrenceTracker::flush() {
  grouping_.flush();
  // No start is later than this limit, so time keeps no hold-off open.
  close_hold_offs(INT64_MAX);
}

void OccurrenceTracker::tell(const Occurrence& occurrence) {
  std::optional<HoldOff>& hold_off = hold_off_[occurrence.pattern];
  // Repeats do not extend the span: with a hold-off of 1000 and a start at 5000, a start at 5999
  // is counted and one at 6000 is told anew.
  if (hold_off && occurrence.start_sample < hold_off->until_sample) {
    ++hold_off->repeats.count;
    hold_off->repeats.last_start_sample = occurrence.start_sample;
    return;
  }
  // The count includes the occurrence already told, so 1 means no repeats.
  if (hold_off && hold_off->repeats.count > 1) {
    repeats_(hold_off->repeats);
  }
  hold_off.reset();
  occurrences_(occurrence);
  if (settings_.hold_off_samples > 0) {
    hold_off = HoldOff{{occurrence.pattern, 1, occurrence.start_sample, occurrence.start_sample},
                       occurrence.start_sample + settings_.hold_off_samples};
  }
}

void OccurrenceTracker::close_hold_offs(std::int64_t earliest_next_start) {
  for (std::size_t slot = 0; slot < hold_off_.size(); ++slot) {
    std::optional<HoldOff>& hold_off = hold_off_[slot];
    // Still open while an occurrence not yet told could fall into it.
    if (!hold_off || grouping_.open(slot) || earliest_next_start < hold_off->until_sample) {
      continue;
    }
    if (hold_off->repeats.count > 1) {
      repeats_(hold_off->repeats);
    }
    hold_off.reset();
  }
}

}  // namespace watch
