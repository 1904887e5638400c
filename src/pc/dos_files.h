#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/result.h"
#include "pc/disk_space.h"
#include "pc/service_types.h"

namespace pc {

// The DOS file handles over the host's file system, rooted in the machine's directory with
// backslash paths. Only regular files open. How the bytes reach the host is this layer's own:
// - A handle moved to the end of its file (seek 0 from the end) appends: its writes are kept
//   until the handle is closed, moved or read, and then reach the file in one write with
//   O_APPEND, so that an entry written in parts (a log line) lands whole after whatever another
//   program appended meanwhile, never inside it.
// - A file that the host does not take whole (a full disk, the file-size limit, a name that
//   cannot be created) is told to the host once per kind of file (its directory and extension)
//   until a file of that kind is saved whole again, so that a disk that stays full does not
//   tell every file.
class DosFiles {
 public:
  static constexpr std::uint16_t FirstHandle = 5;  // 0 to 4 are the standard devices
  static constexpr std::size_t MaxOpenFiles = 15;

  // Takes `directory_fd` (closed with this object).
  DosFiles(int directory_fd, std::shared_ptr<DiskSpace> disk_space, DiskNotices notices);
  ~DosFiles();
  DosFiles(const DosFiles&) = delete;
  DosFiles& operator=(const DosFiles&) = delete;

  bool make_directory(const char* name);
  std::optional<std::uint16_t> create(const char* name);
  std::optional<std::uint16_t> open(const char* name, OpenMode mode);
  std::uint16_t read(std::uint16_t handle, void* buffer, std::uint16_t count);
  std::uint16_t write(std::uint16_t handle, const void* buffer, std::uint16_t count);
  std::optional<std::uint32_t> seek(std::uint16_t handle, std::int32_t offset, SeekOrigin origin);
  bool close(std::uint16_t handle);
  bool rename(const char* old_name, const char* new_name);
  bool remove(const char* name);
  // Closes every handle, as DOS does when a program ends.
  void close_all();

 private:
  struct OpenFile {
    int fd = -1;
    std::string path;           // the host's relative path, for notices
    bool writable = false;      // opened for writing
    bool appending = false;     // writable and moved to the end: writes wait in `pending`
    std::vector<char> pending;  // appended bytes not yet written
    int error = 0;              // the first refused write's errno
    bool written = false;       // some bytes reached the file
  };

  std::optional<std::uint16_t> adopt(int fd, std::string path, bool writable);
  OpenFile* file(std::uint16_t handle);
  std::size_t write_through(OpenFile& file, const char* bytes, std::size_t count);
  bool flush(OpenFile& file);
  bool close(OpenFile& file, bool tell);
  void tell_failure(const std::string& path, const std::string& reason);

  int directory_fd_;
  std::shared_ptr<DiskSpace> disk_space_;
  DiskNotices notices_;
  std::array<OpenFile, MaxOpenFiles> files_;
  std::set<std::string> failing_kinds_;  // told, and none of them saved since
};

}  // namespace pc
