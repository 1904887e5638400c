#include "scan/occurrence_events.h"

#include <cstdio>
#include <sstream>
#include <utility>

#include "common/json_text.h"
#include "scan/scan_report.h"

namespace scan {

namespace {

// A sample is 0.163 ms: six decimals tell every sample apart.
std::string seconds_text(std::int64_t sample) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f",
                static_cast<double>(sample) / static_cast<double>(kernels::SampleRateHz));
  return text;
}

}  // namespace

OccurrenceEvents::OccurrenceEvents(std::ostream& out,
                                   const block_stream::PreparedPatterns& patterns,
                                   std::vector<std::string> pattern_names,
                                   const std::vector<unsigned>& thresholds, bool every_block,
                                   std::vector<std::string> files)
    : out_(out),
      pattern_names_(std::move(pattern_names)),
      files_(std::move(files)),
      grouping_(
          std::vector<unsigned>(thresholds.begin(),
                                thresholds.begin() + static_cast<std::ptrdiff_t>(patterns.count())),
          every_block, [this](const block_stream::Occurrence& occurrence) { write(occurrence); }) {
  for (const kernels::EncodedSignal& code : patterns.codes) {
    pattern_codes_.push_back(&code);
  }
}

void OccurrenceEvents::source_started(const block_stream::SourceStart& start) {
  gain_db_ = start.gain_db;
}

void OccurrenceEvents::block_compared(const block_stream::ComparedBlock& block) {
  grouping_.block_compared(block, pattern_codes_);
}

void OccurrenceEvents::source_ended(const block_stream::SourceEnd& /*end*/) {
  // The source's last occurrences are complete, and told with its gain.
  grouping_.flush();
}

void OccurrenceEvents::write(const block_stream::Occurrence& event) {
  // The line is made whole first and written and flushed at once, so that a run stopped at any
  // point leaves whole lines only, which a resumed run can keep.
  std::ostringstream line;
  line << "{\"file\":" << common::json_string(files_[event.source])
       << ",\"pattern\":" << event.pattern + 1;
  if (long_form(pattern_names_.size())) {
    line << ",\"pattern_name\":" << common::json_string(pattern_names_[event.pattern]);
  }
  line << ",\"block\":" << event.block_number << ",\"first_block\":" << event.first_block
       << ",\"last_block\":" << event.last_block << ",\"start_sample\":" << event.start_sample
       << ",\"start_s\":" << seconds_text(event.start_sample)
       << ",\"coincidence\":" << event.coincidence << ",\"best_agreement\":" << event.best_agreement
       << ",\"sum\":" << event.stats.sum << ",\"min\":" << event.stats.min
       << ",\"max\":" << event.stats.max;
  if (gain_db_) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", *gain_db_);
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
