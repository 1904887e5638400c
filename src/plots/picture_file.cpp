#include "plots/picture_file.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace plots {

common::Result<PictureFormat> picture_format_for(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".png") {
    return PictureFormat::Png;
  }
  if (extension == ".svg") {
    return PictureFormat::Svg;
  }
  return common::Result<PictureFormat>::failure("a picture is a .png or .svg file: " + path);
}

}  // namespace plots
