#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <variant>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/recording_list.h"
#include "block_stream/recording_stream.h"
#include "host_files/sound_file_decoder.h"

namespace block_stream {

struct BatchBlock {
  std::size_t recording;
  std::size_t number;  // from 1 in its recording
};

// Where a recording starts or ends among the blocks of a batch.
struct BatchNote {
  std::size_t position;  // blocks of the batch before it
  std::variant<SourceStart, SourceEnd> note;
};

struct Batch {
  std::vector<std::uint8_t> samples;  // the blocks' samples, one after the other
  std::vector<BatchBlock> blocks;
  std::vector<BatchNote> notes;
  bool last = false;  // nothing follows it
};

// Decodes the recordings into batches of blocks on a thread of its own, while the comparison
// works on the batch before. A batch is handed on when it is full, or at once when it holds
// anything of a live source (standard input, a pipe, a FIFO, a device), so that a block of it is
// compared as soon as it is whole, together with those that came while the one before was
// compared; complete files keep their full batches.
class BatchReader {
 public:
  BatchReader(const std::vector<RecordingEntry>& recordings, const StreamSettings& settings);
  // Waits for the thread, which stops at the next block.
  ~BatchReader();
  BatchReader(const BatchReader&) = delete;
  BatchReader& operator=(const BatchReader&) = delete;

  // The next batch, in the storage of `spent` (a batch already compared). Called again only
  // while the last one returned was not `last`. An exception of the reading thread comes out
  // here.
  Batch next(Batch spent);

 private:
  void read_all();
  // Opens the next recording to search, noting its start or its failure; false when there is
  // none.
  bool open_next();
  void read_block();
  // Adds a note of the recording being read (under the lock).
  void add_note(std::variant<SourceStart, SourceEnd> note, std::unique_lock<std::mutex>& lock);

  const std::vector<RecordingEntry>& recordings_;
  const StreamSettings& settings_;
  // Of the reading thread alone.
  std::size_t next_recording_ = 0;
  std::optional<host_files::SoundFileDecoder> decoder_;
  std::size_t recording_ = 0;
  std::size_t blocks_ = 0;  // of the current recording so far
  bool live_ = false;       // the current recording is a live source
  std::vector<std::uint8_t> scratch_;

  std::mutex lock_;
  std::condition_variable changed_;
  Batch filling_;
  // The batch being filled holds something of a live source: it may be taken at any time, so
  // the next block is read aside and copied in. Otherwise the reading thread alone decides
  // when it is handed on, and reads blocks straight into it.
  bool urgent_ = false;
  bool stopping_ = false;
  std::exception_ptr failure_;
  std::jthread thread_;
};

}  // namespace block_stream
