/*
 * Feeds libavformat from a file descriptor through an AVIOContext whose callbacks lead back into
 * one object. `open` sorts the source into one of three kinds, which decide whether a read polls
 * first, whether end of data is final and whether seeking is offered. Bytes left by an earlier
 * FIFO opening go out first, then the descriptor's, and both pass `note_delivered`, which counts
 * them and, except for a regular file, keeps copies. A read's failure stays in `reading_` and
 * fails the reads after it. `leave_after` hands surplus bytes to the next opening through the
 * shared FifoFollowing.
 */
#include "host_files/descriptor_input.h"

extern "C" {
#include <libavformat/avio.h>
#include <libavutil/error.h>
#include <libavutil/mem.h>
}
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host_files/fifo_following.h"

namespace host_files {

namespace {

using Clock = std::chrono::steady_clock;

// Bytes libavformat asks for at once: a stream's reads return what has come, up to this.
constexpr int BufferBytes = 32'768;
// A wait for input is cut into slices this long, so that `interrupted` is heard in time.
constexpr int PollSliceMs = 50;

}  // namespace

common::Result<std::unique_ptr<DescriptorInput>> DescriptorInput::open(
    const std::string& path, const DecodeOptions& options) {
  using Opened = common::Result<std::unique_ptr<DescriptorInput>>;
  const bool standard_input = path == "-";
  // Not blocking, so that a FIFO without a writer opens at once; its reads wait in poll.
  const int fd =
      standard_input ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Opened::failure(std::strerror(errno));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0) {
    const int error = errno;
    if (!standard_input) {
      ::close(fd);
    }
    return Opened::failure(std::strerror(error));
  }
  if (S_ISDIR(status.st_mode)) {
    if (!standard_input) {
      ::close(fd);
    }
    return Opened::failure("it is a directory");
  }
  const bool regular = S_ISREG(status.st_mode) || S_ISBLK(status.st_mode);
  Kind kind = Kind::Stream;
  std::int64_t base = 0;
  if (regular) {
    kind = options.follow ? Kind::FollowedFile : Kind::RegularFile;
    // Waiting in poll is for streams alone, so a regular file goes back to blocking reads.
    // Standard input was not opened here, and its flags are shared with whoever else holds it.
    if (!standard_input) {
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    }
    // Standard input may have been read in part before, so offsets count from where it stands now:
    // with 100 bytes gone, byte 0 here is byte 100 of the file.
    base = ::lseek(fd, 0, SEEK_CUR);
    if (base < 0) {
      base = 0;
    }
  }
  const bool fifo = S_ISFIFO(status.st_mode) && !standard_input;
  // From here the object owns the descriptor, so the failure below needs no close of its own.
  std::unique_ptr<DescriptorInput> input(
      new DescriptorInput(fd, !standard_input, kind, fifo, base, options));
  if (fifo && options.fifo_following) {
    options.fifo_following->hold_open(path);
    input->left_ = options.fifo_following->take();
  }
  auto* buffer = static_cast<unsigned char*>(av_malloc(BufferBytes));
  if (buffer != nullptr) {
    // The other kinds get no seek callback: libavformat then treats them as unseekable and reads
    // forward to reach a later position.
    input->context_ =
        avio_alloc_context(buffer, BufferBytes, 0, input.get(), &DescriptorInput::read_packet,
                           nullptr, kind == Kind::RegularFile ? &DescriptorInput::seek : nullptr);
  }
  if (input->context_ == nullptr) {
    av_free(buffer);
    return Opened::failure("out of memory");
  }
  return input;
}

DescriptorInput::DescriptorInput(int fd, bool owned, Kind kind, bool fifo, std::int64_t base,
                                 const DecodeOptions& options)
    : fd_(fd), owned_(owned), kind_(kind), fifo_(fifo), base_(base), options_(options) {}

DescriptorInput::~DescriptorInput() {
  // libavformat may have replaced the buffer it was given, so the context's present one is freed,
  // and before the context, which does not free it.
  if (context_ != nullptr) {
    av_freep(&context_->buffer);
    avio_context_free(&context_);
  }
  if (owned_) {
    ::close(fd_);
  }
}

int DescriptorInput::read_packet(void* opaque, std::uint8_t* buffer, int size) {
  return static_cast<DescriptorInput*>(opaque)->read(buffer, size);
}

// Positions are shifted by `base_` on the way in and out: with `base_` 100, SEEK_SET to 20 goes to
// 120 in the file and returns 20. SEEK_CUR and SEEK_END need no shift going in.
std::int64_t DescriptorInput::seek(void* opaque, std::int64_t offset, int whence) {
  const auto& input = *static_cast<DescriptorInput*>(opaque);
  whence &= ~AVSEEK_FORCE;
  if (whence == AVSEEK_SIZE) {
    struct stat status {};
    if (::fstat(input.fd_, &status) != 0) {
      return AVERROR(errno);
    }
    return std::max<std::int64_t>(status.st_size - input.base_, 0);
  }
  if (whence == SEEK_SET) {
    offset += input.base_;
  }
  const off_t at = ::lseek(input.fd_, offset, whence);
  if (at < 0) {
    return AVERROR(errno);
  }
  return at - input.base_;
}

bool DescriptorInput::is_interrupted() {
  if (options_.interrupted && options_.interrupted()) {
    reading_ = common::Failure{"interrupted"};
    return true;
  }
  return false;
}

int DescriptorInput::read(std::uint8_t* buffer, int size) {
  // Once failed, failed for good: a read after a stall would wait out the limit once more.
  if (!reading_) {
    return AVERROR_EXIT;
  }
  // What the opening before left goes out without a poll, as it needs nothing from the descriptor.
  // It counts as delivered, so the waits after it are bounded by `stall_timeout`, not
  // `writer_wait`.
  if (left_taken_ < left_.size()) {
    const auto count = std::min(static_cast<std::size_t>(size), left_.size() - left_taken_);
    std::copy_n(left_.begin() + static_cast<std::ptrdiff_t>(left_taken_), count, buffer);
    left_taken_ += count;
    note_delivered(std::span(buffer, count));
    return static_cast<int>(count);
  }
  while (true) {
    if (kind_ == Kind::Stream && !wait_until_readable()) {
      return AVERROR_EXIT;
    }
    const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(size));
    if (got > 0) {
      note_delivered(std::span(buffer, static_cast<std::size_t>(got)));
      return static_cast<int>(got);
    }
    if (got == 0) {
      if (kind_ != Kind::FollowedFile) {
        ended_ = true;
        return AVERROR_EOF;
      }
      if (!wait_for_growth()) {
        return AVERROR_EXIT;
      }
      continue;
    }
    // A stream can be reported readable and still have nothing, so EAGAIN goes back to poll, where
    // the limits start afresh.
    if (errno == EINTR || (errno == EAGAIN && kind_ == Kind::Stream)) {
      continue;
    }
    reading_ = common::Failure{std::strerror(errno)};
    return AVERROR(errno);
  }
}

// The clock starts with each call, so the limits measure one silence, not the time since opening.
// It is looked at after a slice without input: a limit of 10 s takes about 200 slices of 50 ms and
// may be passed by roughly one.
bool DescriptorInput::wait_until_readable() {
  const Clock::time_point start = Clock::now();
  while (true) {
    if (is_interrupted()) {
      return false;
    }
    pollfd ready{fd_, POLLIN, 0};
    const int polled = ::poll(&ready, 1, PollSliceMs);
    if (polled > 0) {
      return true;  // data, or the writer gone: read() tells which
    }
    if (polled < 0 && errno != EINTR) {
      reading_ = common::Failure{std::strerror(errno)};
      return false;
    }
    const auto waited = Clock::now() - start;
    // A FIFO that has delivered nothing yet may have no writer at all; a pipe always has one,
    // and a stream on standard input is the caller's to end.
    if (!fifo_) {
      continue;
    }
    if (!delivered_ && options_.writer_wait && waited >= *options_.writer_wait) {
      reading_ = common::Failure{"no writer wrote to the FIFO within " +
                                 seconds_text(*options_.writer_wait)};
      return false;
    }
    if (delivered_ && waited >= options_.stall_timeout) {
      reading_ = common::Failure{"the stream stalled for " + seconds_text(options_.stall_timeout)};
      return false;
    }
  }
}

// Has no time limit: it ends on growth, shrinkage, a failed fstat or an interruption. With the
// read position at 4096, a size of 4096 waits on, 5000 returns true and 4000 fails.
bool DescriptorInput::wait_for_growth() {
  while (true) {
    if (is_interrupted()) {
      return false;
    }
    ::poll(nullptr, 0, PollSliceMs);
    struct stat status {};
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (::fstat(fd_, &status) != 0) {
      reading_ = common::Failure{std::strerror(errno)};
      return false;
    }
    if (status.st_size < at) {
      reading_ = common::Failure{"the file shrank while it was followed"};
      return false;
    }
    if (status.st_size > at) {
      return true;
    }
  }
}

void DescriptorInput::note_delivered(std::span<const std::uint8_t> bytes) {
  delivered_ = true;
  delivered_bytes_ += static_cast<std::int64_t>(bytes.size());
  keep(bytes);
}

void DescriptorInput::leave_after(std::int64_t end) {
  if (!fifo_ || !options_.fifo_following || !reading_) {
    return;
  }
  // A stream's seek forward reads through; the buffer then holds what follows the recording.
  if (avio_seek(context_, end, SEEK_SET) < 0) {
    return;  // the writer went before the recording's end: nothing follows it
  }
  // `buf_ptr` now stands at `end`, and `buf_end` after the last byte read: with 1500 bytes read
  // and the recording ending at 1000, 500 are left for the next opening.
  options_.fifo_following->leave(std::span<const std::uint8_t>(
      context_->buf_ptr, static_cast<std::size_t>(context_->buf_end - context_->buf_ptr)));
  // Marks them consumed, so that the same bytes are not also decoded as part of this recording.
  context_->buf_ptr = context_->buf_end;
}

void DescriptorInput::keep(std::span<const std::uint8_t> bytes) {
  if (kind_ == Kind::RegularFile) {
    return;  // read from the file itself when asked
  }
  // Fills `first_` up to KeptBytes, 66,048, and no further: holding 65,000, it takes 1,048 of a
  // block of 32,768.
  const std::size_t first = std::min(bytes.size(), KeptBytes - std::min(KeptBytes, first_.size()));
  first_.insert(first_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
  if (!keeping_last_) {
    return;
  }
  last_.insert(last_.end(), bytes.begin(), bytes.end());
  // Trimmed only past twice KeptBytes, so that not every block moves the whole store. With blocks
  // of 32,768 the fifth makes 163,840, over 132,096, and the newest 66,048 stay.
  if (last_.size() > 2 * KeptBytes) {
    last_.erase(last_.begin(), last_.end() - static_cast<std::ptrdiff_t>(KeptBytes));
  }
}

void DescriptorInput::forget_last_bytes() {
  keeping_last_ = false;
  // Swapping with an empty vector gives the memory back, which clear() would not.
  std::vector<std::uint8_t>().swap(last_);
}

std::vector<std::uint8_t> DescriptorInput::first_bytes(std::size_t most) const {
  if (kind_ != Kind::RegularFile) {
    return {first_.begin(),
            first_.begin() + static_cast<std::ptrdiff_t>(std::min(most, first_.size()))};
  }
  std::vector<std::uint8_t> bytes(most);
  // pread leaves the file position alone, so asking for these bytes in mid-decoding does not
  // disturb the next read. A short read shrinks the result, and a failed one empties it.
  const ssize_t got = ::pread(fd_, bytes.data(), most, base_);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

std::int64_t DescriptorInput::size() const {
  if (kind_ != Kind::RegularFile) {
    return delivered_bytes_;
  }
  struct stat status {};
  return ::fstat(fd_, &status) == 0 ? std::max<std::int64_t>(status.st_size - base_, 0) : 0;
}

std::vector<std::uint8_t> DescriptorInput::last_bytes(std::size_t most) const {
  if (kind_ != Kind::RegularFile) {
    const std::size_t count = std::min(most, last_.size());
    return {last_.end() - static_cast<std::ptrdiff_t>(count), last_.end()};
  }
  const std::int64_t end = size();
  const std::int64_t count = std::min<std::int64_t>(static_cast<std::int64_t>(most), end);
  if (count <= 0) {
    return {};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  // With `base_` 100, 1000 bytes after it and 300 asked for, reading starts at 800.
  const ssize_t got = ::pread(fd_, bytes.data(), bytes.size(), base_ + end - count);
  bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  return bytes;
}

}  // namespace host_files
