/*
 * Passes a scan's events on to the report writers, choosing table or CSV from the options. A
 * source's start must come before its blocks, since it writes the heading and sets the live state
 * that decides on flushing.
 */
#include "scan/scan_table.h"

#include "scan/scan_report.h"

namespace scan {

namespace {}  // namespace

// Stream, options and recordings are kept by reference and must outlive this object.
ScanTable::ScanTable(std::ostream& out, const ScanOptions& options,
                     const std::vector<block_stream::RecordingEntry>& recordings,
                     std::size_t pattern_count, bool several)
    : out_(out),
      options_(options),
      recordings_(recordings),
      pattern_count_(pattern_count),
      several_(several),
      speeds_(options.speed_tolerance_percent > 0) {}

void ScanTable::source_started(const block_stream::SourceStart& start) {
  live_ = start.live;
  if (!several_) {
    if (options_.csv) {
      write_csv_heading(out_, pattern_count_, speeds_);
    } else {
      write_table_heading(out_, pattern_count_, speeds_);
    }
  } else if (!options_.csv) {
    out_ << recordings_[start.source].path << '\n';
    write_table_heading(out_, pattern_count_, speeds_);
  } else if (!heading_written_) {
    // No line break follows, so the CSV heading continues the same line: file,block,start_s and so
    // on.
    out_ << "file,";
    write_csv_heading(out_, pattern_count_, speeds_);
    heading_written_ = true;
  }
  // Flushed now, so the heading shows before the first block arrives.
  if (live_) {
    out_.flush();
  }
}

void ScanTable::block_compared(const block_stream::ComparedBlock& block) {
  if (options_.csv) {
    // The path is quoted if need be and brings the comma that write_csv_line does not add.
    const std::string file = several_ ? csv_field(recordings_[block.source].path) + ',' : "";
    write_csv_line(out_, block, options_.pattern_names, file);
  } else {
    write_table_line(out_, block, options_.pattern_names, options_.thresholds);
  }
  if (live_) {
    out_.flush();
  }
}

void ScanTable::source_ended(const block_stream::SourceEnd& /*end*/) {}

}  // namespace scan
