#pragma once

#include <cairo.h>

#include <functional>
#include <string>

#include "common/result.h"

namespace plots {

// Draws a picture of `width` by `height` pixels (points in SVG) on a white ground with `draw`,
// and writes it at `path` as PNG or SVG by its extension: one drawing for both forms. The file
// is written beside and renamed over `path`. Done, or the one-line reason it is not written.
common::Result<void> write_picture(const std::string& path, int width, int height,
                                   const std::function<void(cairo_t*)>& draw);

}  // namespace plots
