#include "watch/occurrence_tracker.h"

#include <cstdlib>
#include <utility>

#include "kernels/alignment_agreement.h"
#include "kernels/coincidence.h"

namespace watch {

namespace {

constexpr auto BlockSamples = static_cast<std::int64_t>(kernels::BlockSamples);

}  // namespace

OccurrenceTracker::OccurrenceTracker(TrackerSettings settings, OccurrenceSink occurrences,
                                     RepeatsSink repeats)
    : settings_(std::move(settings)),
      occurrences_(std::move(occurrences)),
      repeats_(std::move(repeats)) {}

void OccurrenceTracker::block_compared(
    const block_stream::ComparedBlock& block,
    const std::vector<const kernels::EncodedSignal*>& pattern_codes) {
  for (std::size_t slot = 0; slot < pattern_codes.size(); ++slot) {
    const unsigned coincidence = kernels::compute_coincidence((*block.slot_stats)[slot]);
    if (coincidence < settings_.thresholds[slot]) {
      continue;
    }
    const kernels::EncodedSignal& code =
        block.matched != nullptr ? *block.matched->code[slot] : *pattern_codes[slot];
    const kernels::Alignment best =
        kernels::best_alignment(*block.history_code, *block.live_code, code);
    Occurrence seen;
    seen.pattern = slot;
    seen.start_sample = block_stream::pattern_start_sample(block, best.pass);
    seen.coincidence = coincidence;
    seen.best_agreement = best.agreement_count;
    seen.stats = (*block.slot_stats)[slot];
    if (block.matched != nullptr) {
      seen.speed_percent = block.matched->speed_percent[slot];
    }
    seen.first_block = block.number;
    seen.last_block = block.number;
    std::optional<Occurrence>& open = open_[slot];
    if (settings_.every_block) {
      tell(seen);
      continue;
    }
    const bool same = open && open->last_block + 1 == block.number &&
                      std::abs(open->start_sample - seen.start_sample) < BlockSamples;
    if (!same) {
      if (open) {
        tell(*open);
      }
      open = seen;
    } else if (seen.coincidence > open->coincidence) {
      seen.first_block = open->first_block;
      open = seen;
    } else {
      open->last_block = block.number;
    }
  }
  // An occurrence this block did not see again is complete.
  for (std::optional<Occurrence>& open : open_) {
    if (open && open->last_block < block.number) {
      tell(*open);
      open.reset();
    }
  }
  // The next block places patterns from the start of this one on.
  close_hold_offs(block.first_sample);
}

void OccurrenceTracker::flush() {
  for (std::optional<Occurrence>& open : open_) {
    if (open) {
      tell(*open);
      open.reset();
    }
  }
  close_hold_offs(INT64_MAX);
}

void OccurrenceTracker::tell(const Occurrence& occurrence) {
  std::optional<HoldOff>& hold_off = hold_off_[occurrence.pattern];
  if (hold_off && occurrence.start_sample < hold_off->until_sample) {
    ++hold_off->repeats.count;
    hold_off->repeats.last_start_sample = occurrence.start_sample;
    return;
  }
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
    if (!hold_off || open_[slot] || earliest_next_start < hold_off->until_sample) {
      continue;
    }
    if (hold_off->repeats.count > 1) {
      repeats_(hold_off->repeats);
    }
    hold_off.reset();
  }
}

}  // namespace watch
