#include "plots/calibration_plot.h"

namespace plots {

std::string draw_calibration(const std::string& path, const CalibrationPicture& /*picture*/) {
  return "pictures are not drawn yet: " + path;
}

}  // namespace plots
