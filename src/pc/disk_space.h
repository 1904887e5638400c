#pragma once

#include <cstddef>
#include <functional>
#include <string>

namespace pc {

// Room on the disk the DOS files live on, beyond what the host's file system itself allows: a
// machine can be given a disk that fills up (tests of what a program does on a full disk).
class DiskSpace {
 public:
  virtual ~DiskSpace() = default;
  // How many of `wanted` more bytes fit; the disk keeps that many.
  virtual std::size_t take(std::size_t wanted) = 0;
};

// How a machine tells its host that a file of the PC could not be saved whole (a full disk):
// one line ("the PC's file check2/03071405.tmp could not be saved: No space left on device"),
// on the machine thread.
using DiskNotices = std::function<void(const std::string&)>;

}  // namespace pc
