#pragma once

#include <cstddef>
#include <ostream>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/recording_list.h"
#include "scan/scan_options.h"

namespace scan {

// The table, or with --csv the CSV, of every block on one stream. With several recordings, the
// table gives each its name and its own heading, and the CSV has one heading and a column
// naming the file. A live source's lines are flushed as they are written.
class ScanTable final : public block_stream::BlockListener {
 public:
  ScanTable(std::ostream& out, const ScanOptions& options,
            const std::vector<block_stream::RecordingEntry>& recordings, std::size_t pattern_count,
            bool several);

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd& end) override;

 private:
  std::ostream& out_;
  const ScanOptions& options_;
  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::size_t pattern_count_;
  bool several_;
  bool speeds_;  // with a column of each pattern's best speed
  bool heading_written_ = false;
  bool live_ = false;
};

}  // namespace scan
