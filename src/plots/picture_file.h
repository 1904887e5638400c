#pragma once

#include <string>

#include "common/result.h"

namespace plots {

// The two forms a picture is written in, chosen by the file's extension (.png or .svg, in any
// case), so that a mistyped name is refused before a long scan rather than after it.
enum class PictureFormat { Png, Svg };

common::Result<PictureFormat> picture_format_for(const std::string& path);

// Why the picture cannot be written at `target`: one line in the tools' wording.
common::Failure cannot_write(const std::string& target, int error_number);

// Done when a picture can be written at `path` (its form known, a file creatable beside it);
// otherwise the one-line reason. For checking before a long scan rather than after it.
common::Result<void> check_picture_writable(const std::string& path);

}  // namespace plots
