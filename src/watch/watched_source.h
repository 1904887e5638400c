#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "block_stream/comparison_pool.h"
#include "event_outputs/event_output.h"
#include "watch/check_files.h"
#include "watch/occurrence_tracker.h"
#include "watch/pattern_set.h"
#include "watch/source_reader.h"
#include "watch/watch_events.h"

namespace watch {

// One source being watched: its reader's thread hands each block to the shared comparison
// pool, whose threads hand the compared block back here, where the occurrences are found and
// told. Its own events (connected, gap, silence, ended) are told in order with them.
class WatchedSource final : public SourceSink, public block_stream::BlockListener {
 public:
  using Log = std::function<void(const std::string&)>;

  // `id`: the source's own number in the pool, never given to another while it is there.
  // `check_files`: where each detection's sound is kept; null: nowhere.
  WatchedSource(std::size_t id, SourceConfig source, std::shared_ptr<const PatternSet> patterns,
                block_stream::ComparisonPool& pool, event_outputs::EventOutput& events,
                CheckFiles* check_files, ReaderSettings settings, Log log);
  ~WatchedSource() override;

  const SourceConfig& config() const { return source_; }
  void stop() { reader_->stop(); }
  bool finished() const { return reader_->finished(); }

  // SourceSink, on the reader's thread.
  void block_read(std::span<const std::uint8_t> samples, std::int64_t first_sample,
                  bool history_reset, WallTime arrived) override;
  void settle(bool interrupted) override;
  void connected(WallTime at) override;
  void gap(WallTime from, WallTime to, std::int64_t at_sample, const std::string& why) override;
  void ended(WallTime at, std::int64_t at_sample, const std::string& why) override;
  void silence(WallTime at, std::int64_t from_sample) override;
  void sound(WallTime at, std::int64_t from_sample, std::int64_t at_sample) override;
  void title_changed(const std::string& title) override;
  void log(const std::string& line) override { log_(line); }

  // BlockListener, on a pool thread. The source's start and end are its own events.
  void source_started(const block_stream::SourceStart&) override {}
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd&) override {}

 private:
  void send(const event_outputs::Event& event);
  void occurrence_found(const Occurrence& occurrence);
  // The wall-clock time of a sample of a recent block, from when that block arrived.
  std::optional<WallTime> time_of(std::int64_t sample) const;
  // The pattern's 3 seconds from `start_sample`, from the recent blocks (silence before the
  // source's start); none when a part of them is no longer held.
  std::optional<kernels::PatternSamples> sound_from(std::int64_t start_sample) const;
  std::optional<std::string> keep_check_file(const Occurrence& occurrence,
                                             const std::optional<WallTime>& time);

  struct Arrival {
    std::int64_t first_sample;
    WallTime at;
    std::vector<std::uint8_t> samples;  // kept for check files only
  };

  const SourceConfig source_;
  const std::shared_ptr<const PatternSet> patterns_;
  const std::vector<const kernels::EncodedSignal*> pattern_codes_;
  event_outputs::EventOutput& events_;
  CheckFiles* const check_files_;
  Log log_;
  const bool live_;           // events carry wall-clock times
  mutable std::mutex mutex_;  // the facts, the tracker and the arrivals, between the threads
  SourceFacts facts_;
  OccurrenceTracker tracker_;
  std::deque<Arrival> arrivals_;
  // The arrival of the block being compared, whose comparison completes what it tells.
  std::optional<WallTime> comparing_arrived_;
  block_stream::ComparisonPool& pool_;
  const std::size_t id_;
  bool added_;                            // to the pool
  std::unique_ptr<SourceReader> reader_;  // last: stopped and joined before the rest goes
};

}  // namespace watch
