/*
 * Writes bytes under a temporary name in the target's directory and swaps the file in with one
 * rename. create() opens it, write() may be called repeatedly, and commit() ends the sequence. The
 * first failure stays in error_, which turns later writes into no-ops and makes commit() clean up
 * and report it. A descriptor_ of -1 and an empty aside_ mean nothing is left to close or remove,
 * so discard() may run twice.
 */
#include "plots/replacing_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>

namespace plots {

namespace {

// Names beside the target that no other writer of the same picture, in this process or
// another, is using: the process id and a counter, created exclusively.
std::string aside_name(const std::string& target, unsigned attempt) {
  static std::atomic<unsigned> counter{0};
  return target + ".part-" + std::to_string(::getpid()) + "-" +
         std::to_string(counter.fetch_add(1) + attempt);
}

}  // namespace

std::string cannot_write(const std::string& target, int error_number) {
  return "cannot write the picture " + target + ": " + std::strerror(error_number);
}

common::Result<ReplacingFile> ReplacingFile::create(const std::string& target) {
  constexpr unsigned Attempts = 8;
  for (unsigned attempt = 0; attempt < Attempts; ++attempt) {
    std::string aside = aside_name(target, attempt);
    // 0666 less the umask, as any file the operator's tools create.
    const int descriptor =
        ::open(aside.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (descriptor >= 0) {
      return ReplacingFile(target, std::move(aside), descriptor);
    }
    // Only a name already taken is worth another try; a missing directory would fail the same way
    // under a new name.
    if (errno != EEXIST) {
      return common::Result<ReplacingFile>::failure(cannot_write(target, errno));
    }
  }
  return common::Result<ReplacingFile>::failure(cannot_write(target, EEXIST));
}

ReplacingFile::ReplacingFile(ReplacingFile&& other) noexcept
    : target_(std::move(other.target_)),
      aside_(std::move(other.aside_)),
      descriptor_(std::exchange(other.descriptor_, -1)),
      error_(other.error_) {
  // A moved-from string may still hold its text, and then the other object's destructor would
  // remove the file this one now owns.
  other.aside_.clear();
}

ReplacingFile::~ReplacingFile() {
  discard();
}

void ReplacingFile::discard() {
  if (descriptor_ >= 0) {
    ::close(descriptor_);
    descriptor_ = -1;
  }
  if (!aside_.empty()) {
    ::unlink(aside_.c_str());
    aside_.clear();
  }
}

bool ReplacingFile::write(const unsigned char* data, std::size_t size) {
  while (error_ == 0 && size > 0) {
    const ssize_t written = ::write(descriptor_, data, size);
    if (written < 0) {
      if (errno != EINTR) {
        error_ = errno;
      }
      continue;
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return error_ == 0;
}

std::string ReplacingFile::commit() {
  // descriptor_ becomes -1 before close() reports, so that discard() does not close the same
  // number a second time.
  if (error_ == 0 && ::close(std::exchange(descriptor_, -1)) != 0) {
    error_ = errno;
  }
  if (error_ == 0 && std::rename(aside_.c_str(), target_.c_str()) != 0) {
    error_ = errno;
  }
  if (error_ != 0) {
    discard();
    return cannot_write(target_, error_);
  }
  aside_.clear();
  return {};
}

}  // namespace plots
