#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace common {

// How a finished file takes its place: over whatever is at the target, or only where nothing
// is (a file that appeared meanwhile is kept, never replaced).
enum class Placement { Replace, KeepExisting };

// A file written beside its target and put in place only when every byte is on the disk, so
// that a failed write (a full disk, a missing directory) leaves the old file, or none, and never
// half of one. The file beside is removed when the object goes without place(). A file that
// cannot even be begun fails its writes and its place() with the reason.
class PlacedFile {
 public:
  PlacedFile(std::string target, Placement placement);
  PlacedFile(PlacedFile&& other) noexcept;
  PlacedFile& operator=(PlacedFile&&) = delete;
  PlacedFile(const PlacedFile&) = delete;
  PlacedFile& operator=(const PlacedFile&) = delete;
  ~PlacedFile();

  // False once any write has failed (or the file could not be begun); the reason is kept for
  // place().
  bool write(const void* data, std::size_t size);
  bool write(std::string_view text) { return write(text.data(), text.size()); }
  bool failed() const { return error_ != 0; }
  // Syncs and closes the file and puts it at the target. 0 when done; otherwise the system's
  // error number (EEXIST: kept out by a file at the target), and the target is as it was.
  int place();

  const std::string& target() const { return target_; }

 private:
  int put_in_place();
  void discard();

  std::string target_;
  std::string aside_;
  int descriptor_ = -1;
  Placement placement_;
  int error_ = 0;  // the first failure's errno
};

// The whole of `bytes` as the file at `target`, placed as `placement` says: 0 or the errno.
int write_placed_file(const std::string& target, std::string_view bytes, Placement placement);

}  // namespace common
