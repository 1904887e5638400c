#include "host/output_file.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

#include "common/shown_text.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

// How often a FIFO without a reader is tried again: no event tells that one has come.
constexpr std::chrono::milliseconds ReaderPoll{20};

// SIGPIPE held back on this thread while it writes, so that a reader that goes away is EPIPE
// rather than the end of the process; a SIGPIPE that the write raised is taken back.
class PipeSignalHeld {
 public:
  PipeSignalHeld() {
    sigemptyset(&pipe_);
    sigaddset(&pipe_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_, &previous_);
    sigset_t pending;
    sigpending(&pending);
    pending_before_ = sigismember(&pending, SIGPIPE) == 1;
  }
  ~PipeSignalHeld() {
    sigset_t pending;
    sigpending(&pending);
    if (!pending_before_ && sigismember(&pending, SIGPIPE) == 1) {
      const timespec now{0, 0};
      sigtimedwait(&pipe_, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  }
  PipeSignalHeld(const PipeSignalHeld&) = delete;
  PipeSignalHeld& operator=(const PipeSignalHeld&) = delete;

 private:
  sigset_t pipe_{};
  sigset_t previous_{};
  bool pending_before_ = false;
};

// "5 s", "0.2 s".
std::string seconds_text(std::chrono::milliseconds wait) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%g s", static_cast<double>(wait.count()) / 1000);
  return text.data();
}

// Opens `path` for writing without waiting on a FIFO's reader for more than `reader_wait`:
// the descriptor, or why not.
common::Result<int> open_for_writing(const std::string& path,
                                     std::chrono::milliseconds reader_wait) {
  const Clock::time_point deadline = Clock::now() + reader_wait;
  while (true) {
    const int fd = ::open(path.c_str(),
                          O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
    if (fd >= 0) {
      return fd;
    }
    // ENXIO: a FIFO that no process has open for reading.
    if (errno != ENXIO) {
      return common::Failure{std::strerror(errno)};
    }
    if (Clock::now() >= deadline) {
      return common::Failure{"it is a FIFO that no process opened for reading within " +
                             seconds_text(reader_wait)};
    }
    std::this_thread::sleep_for(ReaderPoll);
  }
}

// Writes all of `bytes`, waiting for a pipe's reader to take them at most `reader_wait` at a
// time: done, or why not.
common::Result<void> write_all(int fd, std::string_view bytes,
                               std::chrono::milliseconds reader_wait) {
  const PipeSignalHeld held;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) {
      continue;
    }
    if (written < 0 && errno == EAGAIN) {
      pollfd ready{fd, POLLOUT, 0};
      const int polled = ::poll(&ready, 1, static_cast<int>(reader_wait.count()));
      if (polled == 0) {
        return common::Failure{"its reader took nothing for " + seconds_text(reader_wait)};
      }
      continue;  // writable, or an error the next write tells
    }
    return common::Failure{std::strerror(written < 0 ? errno : ENOSPC)};
  }
  return {};
}

// The whole of writing `bytes` to `path`, closing included: done, or the system's reason.
common::Result<void> write_to(const std::string& path, std::string_view bytes,
                              std::chrono::milliseconds reader_wait) {
  const auto fd = open_for_writing(path, reader_wait);
  if (!fd) {
    return fd.failure();
  }
  auto written = write_all(*fd, bytes, reader_wait);
  if (::close(*fd) != 0 && written) {
    written = common::Failure{std::strerror(errno)};
  }
  return written;
}

}  // namespace

common::Result<void> write_output_file(const std::string& path, std::string_view bytes,
                                       std::string_view what,
                                       std::chrono::milliseconds reader_wait) {
  const auto written = write_to(path, bytes, reader_wait);
  if (written) {
    return {};
  }
  std::string message = "cannot write ";
  if (!what.empty()) {
    message.append(what).append(" ");
  }
  return common::Failure{message + common::shown_text(path, common::MostShownPathBytes) + ": " +
                         written.error()};
}

}  // namespace host
