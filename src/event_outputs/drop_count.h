#pragma once

#include <cstddef>
#include <string>
#include <utility>

namespace event_outputs {

// Counts the events that a full queue let go, and words it: one line when the first goes and one
// with their number when there is room again (or at the end), so that a long outage costs two
// lines rather than one per event.
class DropCount {
 public:
  // `who` starts each line ("MQTT broker localhost:1883"); `oldest`: the queue lets its oldest
  // event go for the new one, else the new one.
  DropCount(std::string who, std::size_t capacity, bool oldest)
      : who_(std::move(who)), capacity_(capacity), oldest_(oldest) {}

  // One event let go: the line to log when it is the first of a run, else empty.
  std::string dropped();
  // The queue has room again: the line with how many went in the run, or empty when none did.
  std::string settled();
  std::size_t total() const { return total_; }

 private:
  std::string who_;
  std::size_t capacity_;
  bool oldest_;
  std::size_t run_ = 0;
  std::size_t total_ = 0;
};

}  // namespace event_outputs
