#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/recording_list.h"
#include "kernels/kernel_types.h"
#include "plots/timeline.h"
#include "scan/scan_options.h"

namespace scan {

// The timeline pictures of a scan (--plot): a recorder for the recording being searched, fed
// its blocks' coincidences and detections as they come, drawn when the recording ends. Each
// recording gets a picture of its own (so memory stays one recorder's, whatever the number of
// recordings); with several, their pictures are numbered in the scan's order. A picture that
// cannot be written goes to `problem` as its one-line reason.
class ScanPlot final : public block_stream::BlockListener {
 public:
  ScanPlot(const ScanOptions& options, const std::vector<block_stream::RecordingEntry>& recordings,
           std::size_t pattern_count, bool several,
           std::function<void(const std::string&)> problem);

  // Where a recording's picture goes: the path given, or with several recordings that path with
  // the recording's number (from 1, as many digits as the last has) before its extension:
  // night.png, night-01.png ... night-12.png.
  std::string picture_path(std::size_t recording) const;
  // Done when the first picture can be written; otherwise the one-line reason.
  common::Result<void> check_writable() const;

  void source_started(const block_stream::SourceStart& start) override;
  // With speeds compared, each detection is labelled with its speed.
  void block_compared(const block_stream::ComparedBlock& block) override;
  // Draws the recording's picture (none for a file that was passed over or never read).
  void source_ended(const block_stream::SourceEnd& end) override;

 private:
  const ScanOptions& options_;
  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::size_t pattern_count_;
  bool several_;
  std::function<void(const std::string&)> problem_;
  std::vector<unsigned> thresholds_;  // per pattern
  std::unique_ptr<plots::TimelineRecorder> recorder_;
};

}  // namespace scan
