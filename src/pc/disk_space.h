#pragma once

#include <cstddef>

namespace pc {

// Room on the disk the DOS files live on, beyond what the host's file system itself allows: a
// machine can be given a disk that fills up (tests of what a program does on a full disk).
class DiskSpace {
 public:
  virtual ~DiskSpace() = default;
  // How many of `wanted` more bytes fit; the disk keeps that many.
  virtual std::size_t take(std::size_t wanted) = 0;
};

}  // namespace pc
