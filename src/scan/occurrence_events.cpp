#include "scan/occurrence_events.h"

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/json_text.h"
#include "kernels/alignment_agreement.h"
#include "kernels/coincidence.h"
#include "scan/scan_report.h"

namespace scan {

namespace {

// Blocks whose best starts lie this close see the same occurrence.
constexpr std::int64_t SameOccurrenceSamples = 8;

// A sample is 0.163 ms: six decimals tell every sample apart.
std::string seconds_text(std::int64_t sample) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f",
                static_cast<double>(sample) / static_cast<double>(kernels::SampleRateHz));
  return text;
}

}  // namespace

void OccurrenceEvents::source_started(const block_stream::SourceStart& start) {
  gain_db_ = start.gain_db;
}

void OccurrenceEvents::block_compared(const block_stream::ComparedBlock& block) {
  const kernels::SlotStats& slot_stats = *block.slot_stats;
  for (std::size_t slot = 0; slot < patterns_.count; ++slot) {
    std::optional<OccurrenceEvent>& open = open_[slot];
    const unsigned coincidence = kernels::compute_coincidence(slot_stats[slot]);
    if (coincidence < thresholds_[slot]) {
      continue;
    }
    const kernels::Alignment best = kernels::best_alignment(
        *block.history_code, *block.live_code,
        block.matched != nullptr ? *block.matched->code[slot] : patterns_.codes[slot]);
    OccurrenceEvent event;
    event.source = block.source;
    event.file = files_[block.source];
    event.pattern = slot + 1;
    event.block_number = block.number;
    event.first_block = block.number;
    event.last_block = block.number;
    event.start_sample = block_stream::pattern_start_sample(block, best.pass);
    event.coincidence = coincidence;
    event.best_agreement = best.agreement_count;
    event.stats = slot_stats[slot];
    event.gain_db = gain_db_;
    if (block.matched != nullptr) {
      event.speed_percent = block.matched->speed_percent[slot];
    }
    if (every_block_) {
      write(event);
      continue;
    }
    const bool same = open && open->source == block.source &&
                      open->last_block + 1 == block.number &&
                      std::abs(open->start_sample - event.start_sample) <= SameOccurrenceSamples;
    if (!same) {
      if (open) {
        write(*open);
      }
      open = event;
      continue;
    }
    event.first_block = open->first_block;
    if (event.coincidence > open->coincidence) {
      open = event;
    } else {
      open->last_block = block.number;
    }
  }
  // An occurrence the block did not see again is complete.
  for (std::size_t slot = 0; slot < patterns_.count; ++slot) {
    std::optional<OccurrenceEvent>& open = open_[slot];
    if (open && open->last_block < block.number) {
      write(*open);
      open.reset();
    }
  }
}

void OccurrenceEvents::source_ended(const block_stream::SourceEnd& /*end*/) {
  for (std::optional<OccurrenceEvent>& open : open_) {
    if (open) {
      write(*open);
      open.reset();
    }
  }
}

void OccurrenceEvents::write(const OccurrenceEvent& event) {
  // The line is made whole first and written and flushed at once, so that a run stopped at any
  // point leaves whole lines only, which a resumed run can keep.
  std::ostringstream line;
  line << "{\"file\":" << common::json_string(event.file) << ",\"pattern\":" << event.pattern
       << ",\"block\":" << event.block_number << ",\"first_block\":" << event.first_block
       << ",\"last_block\":" << event.last_block << ",\"start_sample\":" << event.start_sample
       << ",\"start_s\":" << seconds_text(event.start_sample)
       << ",\"coincidence\":" << event.coincidence << ",\"best_agreement\":" << event.best_agreement
       << ",\"sum\":" << event.stats.sum << ",\"min\":" << event.stats.min
       << ",\"max\":" << event.stats.max;
  if (event.gain_db) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *event.gain_db);
    line << ",\"gain_db\":" << text;
  }
  if (event.speed_percent) {
    // JSON takes no "+" before a number.
    const std::string speed = speed_percent_text(*event.speed_percent);
    line << ",\"speed_percent\":" << (speed.starts_with('+') ? speed.substr(1) : speed);
  }
  line << "}\n";
  out_ << line.str();
  out_.flush();
}

}  // namespace scan
