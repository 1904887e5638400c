#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/recording_list.h"
#include "scan/scan_options.h"
#include "scan/scan_report.h"

namespace scan {

// The figures of the closing summary, counted as the scan goes: blocks, detections per pattern,
// samples left over, recordings read, passed over or failed (each failure to `problem` as its
// one line), and with automatic gain the gain chosen for each recording, which it also tells on
// standard error unless --quiet.
class ScanTally final : public block_stream::BlockListener {
 public:
  ScanTally(ScanSummary& summary, const ScanOptions& options,
            const std::vector<block_stream::RecordingEntry>& recordings, std::size_t pattern_count,
            std::function<void(const std::string&)> problem);

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd& end) override;

 private:
  ScanSummary& summary_;
  const ScanOptions& options_;
  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::size_t pattern_count_;
  std::function<void(const std::string&)> problem_;
};

}  // namespace scan
