#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

#include "common/result.h"

namespace event_outputs {

// A regular file that lines are appended to and never truncated, each line in one write(2) so
// that the lines of two writers never mix. A line that the disk (or the file-size limit) takes
// only in part is taken back, so the file holds whole lines only. A file moved away (log
// rotation) or removed is followed by a new one at its path.
class AppendedFile {
 public:
  // The file at `path`, created 0644 (less the umask) when missing. A path that is there and is
  // not a regular file (a directory, a FIFO, a device) is refused without waiting on it.
  static common::Result<AppendedFile> open(const std::string& path);
  AppendedFile(AppendedFile&& other) noexcept;
  AppendedFile& operator=(AppendedFile&&) = delete;
  AppendedFile(const AppendedFile&) = delete;
  AppendedFile& operator=(const AppendedFile&) = delete;
  ~AppendedFile();

  // Appends `line` (with its newline) whole: done, or the system's reason, and nothing of the
  // line is left in the file.
  common::Result<void> append(std::string_view line);
  const std::string& path() const { return path_; }

 private:
  AppendedFile(std::string path, int descriptor, dev_t device, ino_t inode)
      : path_(std::move(path)), descriptor_(descriptor), device_(device), inode_(inode) {}
  common::Result<void> follow_replaced_file();
  common::Result<void> write_whole(std::string_view line);
  void take_back(std::size_t written);

  std::string path_;
  int descriptor_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

}  // namespace event_outputs
