#pragma once

#include <string>

#include "common/result.h"

namespace plots {

// The two forms a picture is written in, chosen by the file's extension (.png or .svg, in any
// case), so that a mistyped name is refused before a long scan rather than after it.
enum class PictureFormat { Png, Svg };

common::Result<PictureFormat> picture_format_for(const std::string& path);

}  // namespace plots
