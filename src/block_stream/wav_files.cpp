/*
 * Reads a pattern's samples from a file, a device or a FIFO, and writes samples out behind a fixed
 * header. Reading opens without blocking, turns directories away, gives a FIFO a limited time to
 * deliver its first data, then makes the descriptor blocking and judges the input by its length
 * alone. Writing builds the whole file in memory and leaves placing it to write_placed_file, whose
 * error number it returns.
 */
#include "block_stream/wav_files.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

namespace block_stream {

namespace {

using PatternResult = common::Result<kernels::PatternSamples>;

// Up to `count` bytes, fewer only at the end.
ssize_t read_up_to(int descriptor, std::uint8_t* bytes, std::size_t count) {
  // A pipe can hand over less than was asked for in one read, so reading goes on until the count
  // is reached or read returns 0; a call interrupted by a signal is repeated.
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read = ::read(descriptor, bytes + got, count - got);
    if (read < 0 && errno == EINTR) {
      continue;
    }
    if (read < 0) {
      return -1;
    }
    if (read == 0) {
      break;
    }
    got += static_cast<std::size_t>(read);
  }
  return static_cast<ssize_t>(got);
}

}  // namespace

PatternResult read_pattern_file(const std::string& path, std::chrono::milliseconds writer_wait) {
  // Opened without waiting, so that a FIFO without a writer is not a hang; a directory opens
  // and then fails its reads; a device or a FIFO has no size to go by, so at most one byte more
  // than a pattern file is read to tell.
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (descriptor < 0) {
    return PatternResult::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  // Closes the descriptor on each of the returns below, failures included.
  struct Closer {
    int descriptor;
    ~Closer() { ::close(descriptor); }
  } closer{descriptor};
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    return PatternResult::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  if (S_ISDIR(status.st_mode)) {
    return PatternResult::failure(path + " is not a pattern file: it is a directory");
  }
  // Without a writer, a non-blocking read of a FIFO returns 0 at once and would look like an empty
  // file, so poll waits for data first. A writer that closes without writing raises POLLHUP
  // without POLLIN and is refused as well.
  if (S_ISFIFO(status.st_mode)) {
    pollfd ready{descriptor, POLLIN, 0};
    if (::poll(&ready, 1, static_cast<int>(writer_wait.count())) <= 0 ||
        (ready.revents & POLLIN) == 0) {
      char seconds[32];
      std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(writer_wait.count()) / 1000);
      return PatternResult::failure("cannot read " + path +
                                    ": no writer wrote to the FIFO within " + seconds + " s");
    }
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::vector<std::uint8_t> bytes(PatternFileBytes + 1);
  const ssize_t read = read_up_to(descriptor, bytes.data(), bytes.size());
  if (read < 0) {
    return PatternResult::failure("cannot read " + path + ": " + std::strerror(errno));
  }
  // Reading stops at 18,477 bytes, so the true length of a longer regular file comes from fstat;
  // for other inputs the message can only say "more".
  if (static_cast<std::size_t>(read) != PatternFileBytes) {
    const bool regular = S_ISREG(status.st_mode);
    return PatternResult::failure(path + " is not a pattern file: it has " +
                                  (regular ? std::to_string(status.st_size)
                                   : static_cast<std::size_t>(read) > PatternFileBytes
                                       ? "more"
                                       : std::to_string(read)) +
                                  " bytes, a pattern file has exactly 18476 (quorvel-pattern make "
                                  "makes one from a sound)");
  }
  kernels::PatternSamples samples;
  std::copy_n(bytes.begin() + PatternHeaderBytes, samples.size(), samples.begin());
  return samples;
}

int write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                       common::Placement placement) {
  std::string bytes(PatternHeader.begin(), PatternHeader.end());
  bytes.append(samples.begin(), samples.end());
  return common::write_placed_file(path, bytes, placement);
}

}  // namespace block_stream
