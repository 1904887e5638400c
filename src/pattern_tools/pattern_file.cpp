#include "pattern_tools/pattern_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

namespace pattern_tools {

namespace {

std::string system_error(const std::string& what, const std::string& path) {
  return what + " " + path + ": " + std::strerror(errno);
}

// Writes all of `bytes` to `descriptor`, through short writes; false when the host refuses.
bool write_all(int descriptor, const std::uint8_t* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = ::write(descriptor, bytes, count);
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written <= 0) {
      if (written == 0) {
        errno = ENOSPC;
      }
      return false;
    }
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

}  // namespace

std::string write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                               bool replace) {
  // The new file is made in the same directory, so that putting it in place is one rename (or
  // one link, which will not go over a file that appeared meanwhile).
  const std::filesystem::path target(path);
  const std::filesystem::path directory =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  std::string name = ".";
  name.append(target.filename().string()).append(".XXXXXX");
  std::string temporary = (directory / name).string();
  const int descriptor = ::mkstemp(temporary.data());
  if (descriptor < 0) {
    return system_error("cannot write", path);
  }
  std::vector<std::uint8_t> bytes(PatternHeader.begin(), PatternHeader.end());
  bytes.insert(bytes.end(), samples.begin(), samples.end());
  // mkstemp makes the file for its owner alone; a pattern gets what any new file gets.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  const bool whole = write_all(descriptor, bytes.data(), bytes.size()) &&
                     ::fchmod(descriptor, 0666 & ~mask) == 0 && ::fsync(descriptor) == 0;
  const int write_error = errno;
  if (::close(descriptor) != 0 || !whole) {
    const int error = whole ? errno : write_error;
    ::unlink(temporary.c_str());
    errno = error;
    return system_error("cannot write", path);
  }
  bool placed = replace ? ::rename(temporary.c_str(), path.c_str()) == 0
                        : ::link(temporary.c_str(), path.c_str()) == 0;
  int place_error = errno;
  // A file system without hard links (FAT) cannot refuse the existing file by itself.
  if (!placed && !replace && (place_error == EPERM || place_error == EOPNOTSUPP)) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) == 0) {
      place_error = EEXIST;
    } else {
      placed = ::rename(temporary.c_str(), path.c_str()) == 0;
      place_error = errno;
      if (placed) {
        return {};  // renamed: no temporary file is left
      }
    }
  }
  if (!replace || !placed) {
    ::unlink(temporary.c_str());
  }
  if (!placed) {
    if (place_error == EEXIST) {
      return path + " exists; --force replaces it";
    }
    errno = place_error;
    return system_error("cannot write", path);
  }
  return {};
}

}  // namespace pattern_tools
