#pragma once

#include <cstddef>
#include <string>

#include "common/result.h"

namespace plots {

// A file written beside its target and renamed over it only when every byte reached the disk,
// so that a failed write (a full disk, a missing directory) leaves the old picture, or none,
// and never half of one. The file beside is removed when the object goes without commit().
class ReplacingFile {
 public:
  static common::Result<ReplacingFile> create(const std::string& target);
  ReplacingFile(ReplacingFile&& other) noexcept;
  ReplacingFile& operator=(ReplacingFile&&) = delete;
  ReplacingFile(const ReplacingFile&) = delete;
  ReplacingFile& operator=(const ReplacingFile&) = delete;
  ~ReplacingFile();

  // False once any write has failed; the reason is kept for commit().
  bool write(const unsigned char* data, std::size_t size);
  bool failed() const { return error_ != 0; }
  // Closes the file and renames it over the target. Empty when done; otherwise the one-line
  // reason, and the target is as it was.
  std::string commit();

 private:
  ReplacingFile(std::string target, std::string aside, int descriptor)
      : target_(std::move(target)), aside_(std::move(aside)), descriptor_(descriptor) {}
  void discard();

  std::string target_;
  std::string aside_;
  int descriptor_ = -1;
  int error_ = 0;  // the first write's errno
};

// Why the picture cannot be written at `target`, or empty: one line in the tools' wording.
std::string cannot_write(const std::string& target, int error_number);

}  // namespace plots
