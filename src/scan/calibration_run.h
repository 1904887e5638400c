#pragma once

#include <cstddef>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "block_stream/block_statistics.h"
#include "block_stream/recording_stream.h"
#include "scan/scan_options.h"
#include "scan/scan_progress.h"

namespace scan {

// quorvel-scan --calibrate: scans `recordings` (the first `background_recordings` background
// only, the rest holding the patterns) with the scan's own settings, writes the report to `out`
// and, with --plot, the picture. Each problem goes to `problem` as one line; false when there
// was one.
bool run_calibration(const ScanOptions& options, const block_stream::PreparedPatterns& patterns,
                     const std::vector<block_stream::RecordingEntry>& recordings,
                     std::size_t background_recordings,
                     const block_stream::StreamSettings& settings, ScanProgress* progress,
                     std::ostream& out, const std::function<void(const std::string&)>& problem);

}  // namespace scan
