#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "block_stream/comparison_pool.h"
#include "event_outputs/event_output.h"
#include "watch/pattern_set.h"
#include "watch/watch_config.h"
#include "watch/watched_source.h"

namespace watch {

// The sources being watched, all on one comparison pool and one set of outputs. A new
// configuration adds and removes sources by name and leaves the others untouched.
class WatchService {
 public:
  using Log = std::function<void(const std::string&)>;

  // `check_files`: where detections' sounds are kept; null: nowhere.
  WatchService(unsigned jobs, const WatchConfig& config, event_outputs::EventOutput& events,
               CheckFiles* check_files, Log log);
  ~WatchService();

  // Prepares every source's patterns before anything is started: one refused is an error.
  static common::Result<void> check_patterns(const WatchConfig& config, PatternLibrary& library);

  // Starts what is new or changed, stops what is gone or changed; a source whose patterns are
  // refused stays out, said in one line.
  void apply(const WatchConfig& config);
  // Stops every source; their last events are told before it returns.
  void stop();
  // Every source has ended by itself (files and standard input read to their end).
  bool all_finished() const;
  std::size_t source_count() const { return sources_.size(); }

 private:
  ReaderSettings reader_settings_;
  event_outputs::EventOutput& events_;
  CheckFiles* const check_files_;
  Log log_;
  PatternLibrary library_;
  block_stream::ComparisonPool pool_;
  std::map<std::string, std::unique_ptr<WatchedSource>> sources_;
  std::size_t next_id_ = 0;
};

}  // namespace watch
