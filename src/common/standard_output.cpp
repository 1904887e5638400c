#include "common/standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace common {

Result<void> write_standard_output(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = ::write(STDOUT_FILENO, text.data(), text.size());
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      return Failure{std::strerror(written < 0 ? errno : ENOSPC)};
    }
    text.remove_prefix(static_cast<std::size_t>(written));
  }
  return {};
}

}  // namespace common
