#include "pattern_tools/pattern_file.h"

#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/placed_file.h"

namespace pattern_tools {

std::string write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                               bool replace) {
  std::vector<std::uint8_t> bytes(PatternHeader.begin(), PatternHeader.end());
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  const int error = common::write_placed_file(
      path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      replace ? common::Placement::Replace : common::Placement::KeepExisting);
  if (error == EEXIST && !replace) {
    return path + " exists; --force replaces it";
  }
  return error == 0 ? std::string() : "cannot write " + path + ": " + std::strerror(error);
}

}  // namespace pattern_tools
