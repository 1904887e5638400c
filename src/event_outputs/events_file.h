#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "event_outputs/appended_file.h"
#include "event_outputs/drop_count.h"
#include "event_outputs/event_output.h"

namespace event_outputs {

// Events appended to a file as JSON lines, one whole line per event. A line the disk cannot take
// (full, or the file-size limit) is logged once with the system's reason and held, in order with
// those after it, to be written when it can; the queue of held lines is bounded, and new events
// beyond it are dropped and counted.
class EventsFile : public EventOutput {
 public:
  static constexpr std::size_t DefaultQueueCapacity = 10000;

  // The file at `path` (AppendedFile::open), written on a thread of its own.
  static common::Result<std::unique_ptr<EventsFile>> create(
      const std::string& path, Log log, std::size_t queue_capacity = DefaultQueueCapacity);
  EventsFile(const EventsFile&) = delete;
  EventsFile& operator=(const EventsFile&) = delete;
  ~EventsFile() override;

  void send(const Event& event) override;
  void finish(std::chrono::steady_clock::time_point deadline) override;

 private:
  EventsFile(AppendedFile file, Log log, std::size_t queue_capacity);
  void run();
  void write_front(std::unique_lock<std::mutex>& lock);
  void log_notes(std::unique_lock<std::mutex>& lock);

  AppendedFile file_;  // the writing thread's alone
  Log log_;
  std::size_t queue_capacity_;

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::string> held_;    // lines not yet written, oldest first
  std::vector<std::string> notes_;  // lines to log, from send()
  DropCount drops_;
  bool failing_ = false;
  std::chrono::steady_clock::time_point retry_at_;
  bool stopping_ = false;
  std::chrono::steady_clock::time_point deadline_;
  std::thread writer_;
};

}  // namespace event_outputs
