#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "block_stream/recording_stream.h"
#include "block_stream/speed_variants.h"
#include "kernels/kernel_types.h"
#include "plots/timeline.h"
#include "scan/scan_options.h"

namespace scan {

// The timeline pictures of a scan (--plot): a recorder for the recording being searched, fed
// its blocks' coincidences and detections as they come, drawn when the recording ends. Each
// recording gets a picture of its own (so memory stays one recorder's, whatever the number of
// recordings); with several, their pictures are numbered in the scan's order.
class ScanPlot {
 public:
  ScanPlot(const ScanOptions& options, const std::vector<block_stream::RecordingEntry>& recordings,
           std::size_t pattern_count, bool several);

  // Where a recording's picture goes: the path given, or with several recordings that path with
  // the recording's number (from 1, as many digits as the last has) before its extension:
  // night.png, night-01.png ... night-12.png.
  std::string picture_path(std::size_t recording) const;
  // Empty when the first picture can be written; otherwise the one-line reason.
  std::string check_writable() const;

  void recording_started(std::size_t recording);
  // `matched`: with speeds compared, the speed each detection is labelled with; else null.
  void block_compared(std::size_t block_number, const kernels::SlotStats& slot_stats,
                      const block_stream::MatchedVariants* matched);
  // Draws the recording's picture (none for a file that was passed over or never read).
  // Empty when written or when there is none; otherwise the one-line reason.
  std::string recording_ended(std::size_t recording, const block_stream::RecordingEnd& end);

 private:
  const ScanOptions& options_;
  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::size_t pattern_count_;
  bool several_;
  std::vector<unsigned> thresholds_;  // per pattern
  std::unique_ptr<plots::TimelineRecorder> recorder_;
};

}  // namespace scan
