/*
 * Turns a path into a picture format, and tests whether a picture could be written there before
 * the long scan starts. The checks run in order, name first, then a directory in the way, then a
 * file opened for the purpose, and the first that fails gives the one-line reason.
 */
#include "plots/picture_file.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "common/placed_file.h"

namespace plots {

common::Failure cannot_write(const std::string& target, int error_number) {
  return {"cannot write the picture " + target + ": " + std::strerror(error_number)};
}

common::Result<PictureFormat> picture_format_for(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  // Lower-cased so that "a.PNG" counts as PNG; tolower takes each byte as unsigned, since a
  // negative char is undefined there.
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

common::Result<void> check_picture_writable(const std::string& path) {
  const auto format = picture_format_for(path);
  if (!format) {
    return format.failure();
  }
  // A directory in the way would be found only at the rename, after the scan.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    return cannot_write(path, EISDIR);
  }
  // Opened only to see whether it can be; place() is called only after a failure, for its error
  // number.
  common::PlacedFile file(path, common::Placement::Replace);
  if (file.failed()) {
    return cannot_write(path, file.place());
  }
  return {};
}

}  // namespace plots
