#pragma once

#include "host/window/window_picture.h"

namespace host {

// `picture` resampled to `width` x `height` pixels, each pixel the average of the dots it covers,
// every dot weighted by how much of it the pixel covers. Shrunk this way, a line one dot thin
// still shows, fainter, where picking the nearest dot would leave it out.
Picture area_average(const Picture& picture, int width, int height);

}  // namespace host
