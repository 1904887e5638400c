#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "plots/picture_size.h"

namespace plots {

// One pattern's calibration: how often each coincidence came up on background-only audio, the
// threshold suggested for it, and the coincidences of known occurrences, where there were any.
struct CalibrationLane {
  std::string pattern_name;
  std::vector<std::uint64_t> background_blocks;  // entry c: blocks whose coincidence was c
  unsigned suggested_threshold = 0;
  unsigned current_threshold = 0;          // what the scan would use without calibration
  std::vector<unsigned> hit_coincidences;  // empty when no occurrences were given
  // Entry t: the false detections per hour at threshold t as the calibration estimates them
  // (beyond the counts, along the tail); empty: counted from `background_blocks`.
  std::vector<double> estimated_per_hour;
};

struct CalibrationPicture {
  std::string title;  // the background recordings, their hours and the target rate
  double background_hours = 0;
  double target_per_hour = 0;
  std::vector<CalibrationLane> lanes;  // one per pattern, in pattern order
};

// Writes the picture as PNG or SVG by the path's extension: done, or the one-line
// reason it is not written.
common::Result<void> draw_calibration(const std::string& path, const CalibrationPicture& picture);

// The picture's size in pixels: 1,260 wide, a panel of 250 a pattern; beyond six patterns, the
// overview of calibration_overview.h, a row of 14 a pattern.
PictureSize calibration_picture_size(const CalibrationPicture& picture);

}  // namespace plots
