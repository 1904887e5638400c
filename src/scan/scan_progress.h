#pragma once

#include <chrono>
#include <cstdint>
#include <ostream>
#include <vector>

#include "block_stream/block_listener.h"

namespace scan {

// A progress line for a person watching a scan on a terminal: how far through the recordings'
// bytes (when their sizes are known), the sound searched so far, the rate in times real time,
// and the time left. Redrawn at most a few times a second, and cleared at the end.
class ScanProgress final : public block_stream::BlockListener {
 public:
  using Clock = std::chrono::steady_clock;

  // `sizes`: each recording's size in bytes, 0 where it is not known (a pipe).
  ScanProgress(std::ostream& out, std::vector<std::uint64_t> sizes);

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd& end) override;
  void finish();

  // The line as it stands at `now`, without the carriage return; for tests.
  std::string line(Clock::time_point now) const;

 private:
  std::ostream& out_;
  std::vector<std::uint64_t> sizes_;
  std::uint64_t total_bytes_ = 0;
  bool sizes_known_ = true;
  std::uint64_t finished_bytes_ = 0;
  double current_duration_s_ = -1;
  std::size_t current_recording_ = 0;
  std::size_t current_blocks_ = 0;
  std::size_t blocks_ = 0;
  Clock::time_point started_ = Clock::now();
  Clock::time_point drawn_ = started_;  // the first line after a first interval
  bool shown_ = false;
};

}  // namespace scan
