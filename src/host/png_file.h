#pragma once

#include <filesystem>
#include <span>
#include <string>

#include "pc/screen_snapshot.h"

namespace host {

// Writes `width` x `height` pixels, row by row from the top left, as an 8-bit RGB PNG file.
// Empty when written; otherwise the one-line reason.
std::string write_png(const std::filesystem::path& path, int width, int height,
                      std::span<const pc::Rgb> pixels);

// The graphics screen in the default palette.
std::string write_graphics_png(const std::filesystem::path& path,
                               const pc::GraphicsPixelArray& pixels);

}  // namespace host
