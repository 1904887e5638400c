#include "pattern_tools/pattern_file.h"

#include <cerrno>
#include <cstring>

#include "block_stream/wav_files.h"

namespace pattern_tools {

std::string write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                               bool replace) {
  const int error = block_stream::write_pattern_file(
      path, samples, replace ? common::Placement::Replace : common::Placement::KeepExisting);
  if (error == EEXIST && !replace) {
    return path + " exists; --force replaces it";
  }
  return error == 0 ? std::string() : "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace pattern_tools
