#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "plots/calibration_plot.h"
#include "scan/calibration_listener.h"
#include "scan/threshold_calibration.h"

namespace scan {

struct CalibrationReport {
  double target_per_hour = DefaultTargetPerHour;
  std::size_t background_recordings = 0;     // read to their end
  std::size_t first_blocks_left_out = 0;     // one per background recording read, or reset
  std::size_t hit_recordings = 0;            // named by --hits-from
  std::vector<std::string> recording_paths;  // background first, by the stream's numbers
  std::vector<std::string> pattern_paths;
  std::vector<unsigned> current_thresholds;    // per pattern, what a scan would use uncalibrated
  std::vector<PatternBackground> backgrounds;  // per pattern
  std::vector<ThresholdCalibration> calibrations;
};

// Per pattern the background's coincidences with the false detections per hour at each
// threshold (each figure marked observed or extrapolated), the suggestion, its margin and the
// hits; then the last line, thresholds=T1,T2,T3, for --threshold.
void write_calibration_report(std::ostream& out, const CalibrationReport& report);

plots::CalibrationPicture calibration_picture(const CalibrationReport& report);

}  // namespace scan
