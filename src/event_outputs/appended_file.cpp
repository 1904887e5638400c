#include "event_outputs/appended_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace event_outputs {

namespace {

struct OpenedFile {
  int descriptor = -1;
  struct stat status {};
};

std::string not_regular(const std::string& path) {
  return "the events file " + path + " is not a regular file";
}

// O_NONBLOCK: a FIFO at the path must not hold the opening up until it has a reader.
common::Result<OpenedFile> open_regular(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
    return common::Result<OpenedFile>::failure(not_regular(path));
  }
  const int descriptor =
      ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0644);
  if (descriptor < 0) {
    return common::Result<OpenedFile>::failure("cannot open the events file " + path + ": " +
                                               std::strerror(errno));
  }
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return common::Result<OpenedFile>::failure(not_regular(path));
  }
  return OpenedFile{descriptor, status};
}

}  // namespace

common::Result<AppendedFile> AppendedFile::open(const std::string& path) {
  auto opened = open_regular(path);
  if (!opened) {
    return opened.failure();
  }
  return AppendedFile(path, opened->descriptor, opened->status.st_dev, opened->status.st_ino);
}

AppendedFile::AppendedFile(AppendedFile&& other) noexcept
    : path_(std::move(other.path_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      device_(other.device_),
      inode_(other.inode_) {}

AppendedFile::~AppendedFile() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
  }
}

common::Result<void> AppendedFile::append(std::string_view line) {
  if (auto followed = follow_replaced_file(); !followed) {
    return followed;
  }
  return write_whole(line);
}

common::Result<void> AppendedFile::follow_replaced_file() {
  struct stat status {};
  if (::stat(path_.c_str(), &status) == 0 && status.st_dev == device_ && status.st_ino == inode_) {
    return {};
  }
  auto opened = open_regular(path_);
  if (!opened) {
    return opened.failure();
  }
  ::close(std::exchange(descriptor_, opened->descriptor));
  device_ = opened->status.st_dev;
  inode_ = opened->status.st_ino;
  return {};
}

common::Result<void> AppendedFile::write_whole(std::string_view line) {
  constexpr int Attempts = 3;
  for (int attempt = 0; attempt < Attempts; ++attempt) {
    ssize_t written = 0;
    do {
      written = ::write(descriptor_, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
    if (written < 0) {
      return common::Failure{std::strerror(errno)};
    }
    const auto first = static_cast<std::size_t>(written);
    if (first == line.size()) {
      return {};
    }
    // A short write: the rest tells why (ENOSPC, EFBIG), and all of it is taken back, so that
    // the line is written whole in one write or not at all.
    const ssize_t rest = ::write(descriptor_, line.data() + first, line.size() - first);
    const int error = rest < 0 ? errno : 0;
    take_back(first + (rest > 0 ? static_cast<std::size_t>(rest) : 0));
    if (error != 0 && error != EINTR) {
      return common::Failure{std::strerror(error)};
    }
  }
  return common::Failure{std::strerror(ENOSPC)};
}

// The part of a line that a full disk took is cut off again, unless another writer has
// appended after it meanwhile (then cutting would take that writer's line too).
void AppendedFile::take_back(std::size_t written) {
  const off_t end = ::lseek(descriptor_, 0, SEEK_CUR);
  struct stat status {};
  if (end >= 0 && ::fstat(descriptor_, &status) == 0 && status.st_size == end) {
    // Shortening a file the disk was filling does not fail for want of room.
    [[maybe_unused]] const int cut = ::ftruncate(descriptor_, end - static_cast<off_t>(written));
  }
}

}  // namespace event_outputs
