#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "host_files/decode_options.h"

struct AVIOContext;

namespace host_files {

// A path or standard input as libavformat's input: a file descriptor of our own behind an
// AVIOContext, so that no read ever blocks beyond what the options allow. A regular file is
// read and seeked as it is (or, followed, re-read as it grows, and never seeked); anything else
// (a pipe, a FIFO, a terminal, a device) is a stream, read only when poll says it is readable,
// in slices short enough to answer `interrupted`. A FIFO waits for its writer at most
// `writer_wait` and, once it has delivered, fails when it stalls for `stall_timeout`; one
// followed across writers (`fifo_following`) begins with what the opening before it left.
class DescriptorInput {
 public:
  // "-" is standard input, which is not closed afterwards. A path that cannot be opened or is a
  // directory is refused, with the reason alone (the caller names the file).
  static common::Result<std::unique_ptr<DescriptorInput>> open(const std::string& path,
                                                               const DecodeOptions& options);
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;
  ~DescriptorInput();

  AVIOContext* context() { return context_; }
  // Not a complete regular file: its blocks should be handed on as each is whole.
  bool live() const { return kind_ != Kind::RegularFile; }
  // Read well so far, or why the last read failed in our own terms (interrupted, the writer
  // wait, a stall).
  const common::Result<void>& reading() const { return reading_; }
  // Whether any byte has come, and whether the input has come to its end.
  bool delivered() const { return delivered_; }
  bool ended() const { return ended_; }

  // The source's first and last bytes, as far as they go (a stream's as read so far; the last
  // are kept only until `forget_last_bytes`).
  std::vector<std::uint8_t> first_bytes(std::size_t most) const;
  std::vector<std::uint8_t> last_bytes(std::size_t most) const;
  // The bytes of a regular file, or those a stream has delivered.
  std::int64_t size() const;
  void forget_last_bytes();
  // A FIFO followed across writers whose recording ends `end` bytes from its start: what was
  // read past that is left to the FIFO's next opening, once what is still to come of the
  // recording has been read through (waited for as any read is).
  void leave_after(std::int64_t end);
  static constexpr std::size_t KeptBytes = 65'536 + 512;

 private:
  enum class Kind { RegularFile, FollowedFile, Stream };
  DescriptorInput(int fd, bool owned, Kind kind, bool fifo, std::int64_t base,
                  const DecodeOptions& options);

  static int read_packet(void* opaque, std::uint8_t* buffer, int size);
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence);
  int read(std::uint8_t* buffer, int size);
  bool wait_until_readable();
  bool wait_for_growth();
  bool is_interrupted();
  void note_delivered(std::span<const std::uint8_t> bytes);
  void keep(std::span<const std::uint8_t> bytes);

  int fd_;
  bool owned_;
  Kind kind_;
  bool fifo_;
  std::int64_t base_;  // where standard input stood when it was opened
  DecodeOptions options_;
  AVIOContext* context_ = nullptr;
  common::Result<void> reading_;
  bool delivered_ = false;
  bool ended_ = false;
  std::int64_t delivered_bytes_ = 0;
  std::vector<std::uint8_t> first_;  // a stream's first bytes
  std::vector<std::uint8_t> last_;   // a stream's latest bytes, up to twice KeptBytes
  std::vector<std::uint8_t> left_;   // what the FIFO's opening before this one read past its end
  std::size_t left_taken_ = 0;
  bool keeping_last_ = true;
};

}  // namespace host_files
