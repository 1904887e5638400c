#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host_files {

// A FIFO read on from one writer's recording to the next, as one stream of bytes: what one
// opening of it read past where its recording ended begins the next opening's, and the FIFO is
// held open for reading between openings, so that a writer never finds it without a reader
// (EPIPE) and the bytes waiting in it are kept. One reading thread's alone.
class FifoFollowing {
 public:
  FifoFollowing() = default;
  FifoFollowing(const FifoFollowing&) = delete;
  FifoFollowing& operator=(const FifoFollowing&) = delete;
  ~FifoFollowing();

  // Holds the FIFO at `path` open for reading from now on; once (later calls keep the first).
  void hold_open(const std::string& path);
  // Bytes read past a recording's end, to come before anything read from the FIFO after them.
  void leave(std::span<const std::uint8_t> bytes);
  // What was left, in order, and none of it any more.
  std::vector<std::uint8_t> take();

 private:
  int held_ = -1;
  std::vector<std::uint8_t> left_;
};

}  // namespace host_files
