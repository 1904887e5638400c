#include "host_files/fifo_following.h"

#include <fcntl.h>
#include <unistd.h>

#include <utility>

namespace host_files {

FifoFollowing::~FifoFollowing() {
  if (held_ >= 0) {
    ::close(held_);
  }
}

void FifoFollowing::hold_open(const std::string& path) {
  if (held_ < 0) {
    // Not blocking: a FIFO opened for reading has no writer to wait for here.
    held_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  }
}

void FifoFollowing::leave(std::span<const std::uint8_t> bytes) {
  left_.insert(left_.end(), bytes.begin(), bytes.end());
}

std::vector<std::uint8_t> FifoFollowing::take() {
  return std::exchange(left_, {});
}

}  // namespace host_files
