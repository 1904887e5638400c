#include "common/placed_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <utility>

namespace common {

namespace {

// A hidden name beside the target that no other writer, in this process or another, is using:
// the process id and a counter, created exclusively.
std::string aside_name(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  const std::size_t slash = target.rfind('/');
  const std::size_t name_at = slash == std::string::npos ? 0 : slash + 1;
  return target.substr(0, name_at) + "." + target.substr(name_at) + ".part-" +
         std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1) + attempt);
}

}  // namespace

PlacedFile::PlacedFile(std::string target, Placement placement)
    : target_(std::move(target)), placement_(placement) {
  constexpr unsigned Attempts = 8;
  error_ = EEXIST;
  for (unsigned attempt = 0; attempt < Attempts && error_ == EEXIST; ++attempt) {
    std::string aside = aside_name(target_, attempt);
    // 0666 less the umask, as any file the operator's tools create.
    descriptor_ = ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor_ >= 0) {
      aside_ = std::move(aside);
      error_ = 0;
    } else {
      error_ = errno;
    }
  }
}

PlacedFile::PlacedFile(PlacedFile&& other) noexcept
    : target_(std::move(other.target_)),
      aside_(std::exchange(other.aside_, {})),
      descriptor_(std::exchange(other.descriptor_, -1)),
      placement_(other.placement_),
      error_(other.error_) {}

PlacedFile::~PlacedFile() {
  discard();
}

void PlacedFile::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!aside_.empty()) {
    ::unlink(aside_.c_str());
    aside_.clear();
  }
}

bool PlacedFile::write(const void* data, std::size_t size) {
  const auto* bytes = static_cast<const unsigned char*>(data);
  while (error_ == 0 && size > 0) {
    const ssize_t written = ::write(descriptor_, bytes, size);
    if (written < 0) {
      if (errno != EINTR) {
        error_ = errno;
      }
      continue;
    }
    bytes += written;
    size -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

int PlacedFile::place() {
  if (error_ == 0 && ::fsync(descriptor_) != 0) {
    error_ = errno;
  }
  if (error_ == 0 && ::close(std::exchange(descriptor_, -1)) != 0) {
    error_ = errno;
  }
  if (error_ == 0) {
    error_ = put_in_place();
  }
  const int error = error_;
  discard();
  return error;
}

int PlacedFile::put_in_place() {
  if (placement_ == Placement::Replace) {
    if (std::rename(aside_.c_str(), target_.c_str()) != 0) {
      return errno;
    }
    aside_.clear();
    return 0;
  }
  // A link will not go over a file that appeared meanwhile; the name beside then goes.
  if (::link(aside_.c_str(), target_.c_str()) == 0) {
    return 0;
  }
  const int error = errno;
  if (error != EPERM && error != EOPNOTSUPP) {
    return error;
  }
  // A file system without hard links (FAT) cannot refuse the existing file by itself.
  struct stat status {};
  if (::lstat(target_.c_str(), &status) == 0) {
    return EEXIST;
  }
  if (std::rename(aside_.c_str(), target_.c_str()) != 0) {
    return errno;
  }
  aside_.clear();
  return 0;
}

int write_placed_file(const std::string& target, std::string_view bytes, Placement placement) {
  PlacedFile file(target, placement);
  file.write(bytes);
  return file.place();
}

}  // namespace common
