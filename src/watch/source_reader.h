#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "watch/watch_config.h"
#include "watch/watch_events.h"

namespace host_files {
class SoundFileDecoder;
}

namespace watch {

// Where a source's reader hands on what it reads and what befalls the source, on its own
// thread, in order.
class SourceSink {
 public:
  virtual ~SourceSink() = default;
  // The next whole block; `history_reset`: the first after the source was opened or came back,
  // to be compared after the noise history, as a comparison run begins.
  virtual void block_read(std::span<const std::uint8_t> samples, std::int64_t first_sample,
                          bool history_reset, WallTime arrived) = 0;
  // Returns once every block handed on is compared and its occurrences told; with `interrupted`,
  // what is still open is complete (the sound is interrupted), else it waits for the blocks
  // that follow (a FIFO's next writer goes on with the stream).
  virtual void settle(bool interrupted) = 0;
  // What befalls the source, at the wall-clock time `at`; positions in samples of its sound.
  virtual void connected(WallTime at) = 0;
  virtual void gap(WallTime from, WallTime to, std::int64_t at_sample, const std::string& why) = 0;
  virtual void ended(WallTime at, std::int64_t at_sample, const std::string& why) = 0;
  virtual void silence(WallTime at, std::int64_t from_sample) = 0;
  virtual void sound(WallTime at, std::int64_t from_sample, std::int64_t at_sample) = 0;
  virtual void title_changed(const std::string& title) = 0;
  // One line for the log (standard error, the journal).
  virtual void log(const std::string& line) = 0;
};

struct ReaderSettings {
  int reconnect_attempts = -1;  // -1: for ever
  std::chrono::milliseconds stall_timeout{10'000};
  std::chrono::milliseconds first_retry{1'000};
  std::chrono::milliseconds longest_retry{60'000};
};

// Reads one source on a thread of its own, block by block, as long as it delivers: a network
// source that ends or fails is opened again with back-off (1 s doubling to 60 s), and the sound
// that was missed is a gap; a FIFO waits for its next writer, the time between a gap, and its
// writers' sound is one stream, the bytes as they come; a file or standard input ends.
// Dead air (silence for the source's `silence_s`) is told once, and sound again after it.
class SourceReader {
 public:
  SourceReader(SourceConfig source, ReaderSettings settings, SourceSink& sink);
  ~SourceReader();  // stops the reader and waits for it
  SourceReader(const SourceReader&) = delete;
  SourceReader& operator=(const SourceReader&) = delete;

  const SourceConfig& source() const { return source_; }
  // Asks the reader to stop; it leaves every wait within a moment.
  void stop();
  // The reader has stopped: its source ended, or it was told to.
  bool finished() const { return finished_.load(); }

 private:
  void run();
  // One connection: reads until the source ends or fails; the reason, or empty when stopped.
  // `continued`: its sound goes on from the connection before's, in the block that one left
  // unfinished (a FIFO's next writer), and the comparison goes on with its history.
  std::string read_connection(host_files::SoundFileDecoder& decoder, bool continued,
                              bool& delivered);
  void check_silence(std::span<const std::uint8_t> samples, std::int64_t first_sample);
  // Waits `delay` unless stopped first; false when stopped.
  bool wait(std::chrono::milliseconds delay);
  bool stopping() const { return stopping_.load(); }

  SourceConfig source_;
  ReaderSettings settings_;
  SourceSink& sink_;
  std::int64_t position_ = 0;        // samples delivered since the source was first opened
  std::vector<std::uint8_t> block_;  // the block being filled, its first `filled_` samples come
  std::size_t filled_ = 0;
  std::int64_t silent_since_ = -1;  // where the current run of silent blocks began
  bool silence_told_ = false;
  std::atomic<bool> stopping_ = false;
  std::atomic<bool> finished_ = false;
  std::mutex mutex_;
  std::condition_variable woken_;
  std::thread thread_;  // last: starts once everything else is there
};

// A block that is silence: every sample within a step or two of the card's zero.
bool silent_block(std::span<const std::uint8_t> samples);

}  // namespace watch
