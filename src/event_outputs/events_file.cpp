/*
 * Passes lines from senders to one writer thread through a bounded deque guarded by mutex_. send
 * queues a line and wakes the thread, which writes, sleeps or waits for a retry; finish sets the
 * stopping state and joins it. Notes are collected under the lock but logged by the writer with
 * the lock released, so a slow log does not block senders.
 */
#include "event_outputs/events_file.h"

#include <algorithm>
#include <csignal>
#include <utility>

namespace event_outputs {

namespace {

// How long a file that refused a line is left before the next try: a full disk is not emptied
// in less.
constexpr std::chrono::seconds RetryInterval{1};

}  // namespace

common::Result<std::unique_ptr<EventsFile>> EventsFile::create(const std::string& path, Log log,
                                                               std::size_t queue_capacity) {
  // A write past the file-size limit (ulimit -f) is a full disk here, not the end of the
  // process (SIGXFSZ's default).
  std::signal(SIGXFSZ, SIG_IGN);
  auto file = AppendedFile::open(path);
  if (!file) {
    return file.failure();
  }
  return std::unique_ptr<EventsFile>(new EventsFile(std::move(file.value()), std::move(log),
                                                    std::max<std::size_t>(queue_capacity, 1)));
}

// writer_ is declared last in the class, so the other members exist before run() starts using
// them; keep it last. The path is read from file_ because the parameter has been moved from.
EventsFile::EventsFile(AppendedFile file, Log log, std::size_t queue_capacity)
    : file_(std::move(file)),
      log_(std::move(log)),
      queue_capacity_(queue_capacity),
      drops_("events file " + file_.path(), queue_capacity, false),
      writer_([this] { run(); }) {}

EventsFile::~EventsFile() {
  if (writer_.joinable()) {
    // A deadline of now means lines still queued are counted as not written rather than waited
    // for.
    finish(std::chrono::steady_clock::now());
  }
}

void EventsFile::send(const Event& event) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    if (held_.size() >= queue_capacity_) {
      if (std::string note = drops_.dropped(); !note.empty()) {
        notes_.push_back(std::move(note));
      }
      // No wake is needed: a full queue gives the writer work or a timed retry, and it logs the
      // note on its next turn.
      return;
    }
    if (std::string note = drops_.settled(); !note.empty()) {
      notes_.push_back(std::move(note));
    }
    held_.push_back(event.json + '\n');
  }
  wake_.notify_one();
}

// Must not be called from the log callback, since the writer thread would then join itself.
void EventsFile::finish(std::chrono::steady_clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    stopping_ = true;
    deadline_ = deadline;
  }
  wake_.notify_one();
  writer_.join();
}

void EventsFile::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    // This can release the lock, so it comes before the tests. From them to the wait the lock is
    // held, so no wake-up is lost in between.
    log_notes(lock);
    const auto now = std::chrono::steady_clock::now();
    if (stopping_ && (held_.empty() || now >= deadline_)) {
      break;
    }
    if (held_.empty()) {
      wake_.wait(lock);
    } else if (failing_ && now < retry_at_) {
      // With a retry 1 s away and a deadline 300 ms away, the wait ends at 300 ms and the loop
      // then stops.
      wake_.wait_until(lock, stopping_ ? std::min(retry_at_, deadline_) : retry_at_);
    } else {
      write_front(lock);
    }
  }
  if (std::string note = drops_.settled(); !note.empty()) {
    notes_.push_back(std::move(note));
  }
  if (!held_.empty()) {
    notes_.push_back("events file " + file_.path() + ": " + std::to_string(held_.size()) +
                     (held_.size() == 1 ? " event was" : " events were") +
                     " not written by the end");
  }
  // Once stopping_ is set, send adds no more notes, so this last call leaves none behind.
  log_notes(lock);
}

// Only this thread takes lines off the front, so the line stays there while it is written.
void EventsFile::write_front(std::unique_lock<std::mutex>& lock) {
  const std::string line = held_.front();
  const bool was_failing = failing_;
  lock.unlock();
  const auto appended = file_.append(line);
  lock.lock();
  if (appended) {
    if (was_failing) {
      failing_ = false;
      notes_.push_back("events file " + file_.path() + ": written again (" +
                       std::to_string(held_.size()) + " events had been held)");
    }
    // Removed only after a successful append, so a refused line stays first and order holds. The
    // count in the note above therefore includes this line.
    held_.pop_front();
    return;
  }
  if (!was_failing) {
    failing_ = true;
    notes_.push_back("cannot write the events file " + file_.path() + ": " + appended.error() +
                     "; events are held and written when it can take them");
  }
  retry_at_ = std::chrono::steady_clock::now() + RetryInterval;
}

void EventsFile::log_notes(std::unique_lock<std::mutex>& lock) {
  if (notes_.empty()) {
    return;
  }
  // Taking the whole list leaves an empty one for notes that send adds while the lock is released.
  std::vector<std::string> notes = std::exchange(notes_, {});
  lock.unlock();
  for (std::string& note : notes) {
    log_(std::move(note));
  }
  lock.lock();
}

}  // namespace event_outputs
