/*
 * Adds up a scan's events in a ScanSummary owned by the caller, which write_summary can print
 * afterwards. The summary, options and recordings are held by reference and must outlive the
 * tally.
 */
#include "scan/scan_tally.h"

#include <iostream>
#include <utility>

#include "kernels/coincidence.h"

namespace scan {

ScanTally::ScanTally(ScanSummary& summary, const ScanOptions& options,
                     const std::vector<block_stream::RecordingEntry>& recordings,
                     std::size_t pattern_count, std::function<void(const std::string&)> problem)
    : summary_(summary),
      options_(options),
      recordings_(recordings),
      pattern_count_(pattern_count),
      problem_(std::move(problem)) {
  // Gives one zero per pattern, which the indexing in block_compared depends on.
  summary_.detections.assign(pattern_count, 0);
}

void ScanTally::source_started(const block_stream::SourceStart& start) {
  if (options_.gain.mode != block_stream::GainSetting::Mode::Automatic || !start.gain_db) {
    return;
  }
  summary_.gains_chosen_db.push_back(*start.gain_db);
  if (!options_.quiet) {
    std::cerr << "quorvel-scan: gain " << block_stream::gain_db_text(*start.gain_db)
              << " chosen for " << recordings_[start.source].path << '\n';
  }
}

void ScanTally::block_compared(const block_stream::ComparedBlock& block) {
  ++summary_.blocks;
  for (std::size_t slot = 0; slot < pattern_count_; ++slot) {
    // The same comparison as the table's *, so the totals agree with the marks.
    if (kernels::compute_coincidence(block.stats[slot]) >= options_.thresholds[slot]) {
      ++summary_.detections[slot];
    }
  }
}

void ScanTally::source_ended(const block_stream::SourceEnd& end) {
  // Returns early, so such a file counts neither as a recording nor as a problem.
  if (end.not_sound) {
    ++summary_.passed_over;
    return;
  }
  // Added before the reading is checked, so a recording that failed midway still contributes.
  summary_.samples_left += end.samples_left;
  summary_.padded += end.padded ? 1 : 0;
  if (!end.reading) {
    problem_(end.reading.error());
  } else {
    ++summary_.recordings;
  }
}

}  // namespace scan
