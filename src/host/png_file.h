#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "common/result.h"
#include "pc/screen_snapshot.h"

namespace host {

// Writes `width` x `height` pixels, row by row from the top left, as an 8-bit RGB PNG file.
// Done, or the one-line reason it is not written.
common::Result<void> write_png(const std::filesystem::path& path, int width, int height,
                               std::span<const pc::Rgb> pixels);

// The graphics screen in the default palette.
common::Result<void> write_graphics_png(const std::filesystem::path& path,
                                        const pc::GraphicsPixelArray& pixels);

}  // namespace host
