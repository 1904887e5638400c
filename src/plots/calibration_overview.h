#pragma once

#include <cairo.h>

#include "plots/calibration_plot.h"
#include "plots/picture_size.h"

namespace plots {

// The calibration of many patterns at once: a row per pattern, all on one coincidence axis, each
// the background's blocks as a strip of shades (darker: more blocks, on a log scale), the
// suggested threshold as a green bar, the current one as an orange tick and known occurrences as
// red marks, the pattern's name on the left and its suggestion on the right. A hundred patterns
// fit a page where a panel each would not.
PictureSize calibration_overview_size(const CalibrationPicture& picture);
void draw_calibration_overview(cairo_t* context, const CalibrationPicture& picture);

}  // namespace plots
