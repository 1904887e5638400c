#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace host_files {

class FifoFollowing;

// How a sound source is opened and read. All but the gain matter only for what is not a complete
// regular file: standard input, a pipe, a FIFO, a network stream, a followed file.
struct DecodeOptions {
  float gain = 1.0F;
  // Polled while a read or an open waits for input (a FIFO's writer, the network); true ends
  // the wait at once with a failure. Must be answered within about 100 ms.
  std::function<bool()> interrupted;
  // A FIFO (or pipe) opened with no writer yet: how long to wait for one; none = as long as
  // it takes (quorvel-watch). The failure names the limit.
  std::optional<std::chrono::milliseconds> writer_wait = std::chrono::seconds(10);
  // A network stream or a FIFO that delivers nothing for this long fails (a stall is a gap).
  std::chrono::milliseconds stall_timeout{10000};
  // Keep reading a regular file as it grows (a file still being written) until interrupted.
  bool follow = false;
  // A FIFO read on across its writers (quorvel-watch), shared by its openings: what one read
  // past its recording's end begins the next, and the FIFO stays open between them.
  std::shared_ptr<FifoFollowing> fifo_following;
  // Called on the reading thread whenever the stream's title (ICY StreamTitle, or a
  // container's title tag) changes.
  std::function<void(const std::string& title)> title_changed;
};

// A wait as the messages name it: "10 s", "0.25 s".
inline std::string seconds_text(std::chrono::milliseconds wait) {
  char text[32];
  std::snprintf(text, sizeof text, "%g s", static_cast<double>(wait.count()) / 1000.0);
  return text;
}

}  // namespace host_files
