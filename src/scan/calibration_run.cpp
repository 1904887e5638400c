/*
 * Carries a calibration from the scan to its outputs. One pass over the recordings fills a
 * CalibrationListener, calibrate_threshold turns each pattern's counts into a suggestion, and the
 * text, the threshold file and the picture are all made from one CalibrationReport. Without a
 * counted background block it stops before writing any of them; after that, an output that fails
 * is reported and the next is still tried.
 */
#include "scan/calibration_run.h"

#include <cstring>
#include <vector>

#include "block_stream/listener_fan_out.h"
#include "block_stream/threshold_file.h"
#include "common/placed_file.h"
#include "plots/calibration_plot.h"
#include "scan/calibration_listener.h"
#include "scan/calibration_report.h"
#include "scan/threshold_calibration.h"

namespace scan {

bool run_calibration(const ScanOptions& options, const block_stream::PreparedPatterns& patterns,
                     const std::vector<block_stream::RecordingEntry>& recordings,
                     std::size_t background_recordings,
                     const block_stream::StreamSettings& settings, ScanProgress* progress,
                     std::ostream& out, const std::function<void(const std::string&)>& problem) {
  CalibrationListener listener(patterns.count(), recordings, background_recordings, problem);
  block_stream::ListenerFanOut listeners;
  if (progress != nullptr) {
    listeners.add(*progress);
  }
  listeners.add(listener);
  block_stream::scan_recordings(recordings, patterns, settings, listeners);
  if (progress != nullptr) {
    progress->finish();
  }
  if (listener.background_blocks() == 0) {
    problem(listener.first_blocks_left_out() == 0
                ? "the background holds no whole 3-second block: nothing to calibrate on"
                : "the background holds no whole 3-second block after a recording's first (a "
                  "first block, compared after the noise history, is left out): nothing to "
                  "calibrate on");
    return false;
  }

  CalibrationReport report;
  report.target_per_hour = options.target_per_hour.value_or(DefaultTargetPerHour);
  report.current_thresholds = options.thresholds;
  report.background_recordings = listener.background_read();
  report.first_blocks_left_out = listener.first_blocks_left_out();
  // Counts the recordings as named, including those that could not be read and so have no hit.
  report.hit_recordings = recordings.size() - background_recordings;
  report.pattern_paths = options.pattern_paths;
  for (const block_stream::RecordingEntry& recording : recordings) {
    report.recording_paths.push_back(recording.path);
  }
  report.backgrounds = listener.patterns();
  // Runs in slot order after backgrounds and current_thresholds are filled, so that all the
  // report's vectors share one index.
  for (std::size_t slot = 0; slot < patterns.count(); ++slot) {
    report.calibrations.push_back(calibrate_threshold(
        report.backgrounds[slot].counts, report.target_per_hour, report.current_thresholds[slot]));
  }
  write_calibration_report(out, report);
  // Flushed before the stream is tested, since an error may show only when the buffer is written
  // out.
  out.flush();
  // A recording that failed does not stop the calibration: the figures rest on what was read, and
  // only the result turns false.
  bool good = !listener.failed();
  if (!out) {
    problem("cannot write the calibration");
    good = false;
  }
  if (!options.calibration_output_path.empty()) {
    std::vector<unsigned> suggested;
    for (const ThresholdCalibration& calibration : report.calibrations) {
      suggested.push_back(calibration.suggested);
    }
    // The result is an errno value, 0 when the file was written, so strerror can put it into
    // words.
    if (const int error = common::write_placed_file(
            options.calibration_output_path,
            block_stream::threshold_file_text(options.pattern_names, suggested),
            common::Placement::Replace);
        error != 0) {
      problem("cannot write the thresholds to " + options.calibration_output_path + ": " +
              std::strerror(error));
      good = false;
    }
  }
  if (!options.plot_path.empty()) {
    if (const auto drawn = plots::draw_calibration(options.plot_path, calibration_picture(report));
        !drawn) {
      problem(drawn.error());
      good = false;
    }
  }
  return good;
}

}  // namespace scan
