/*
 * One counter drives both lines: dropped() gives text only when it finds run_ at 0, and settled()
 * reports run_ and zeroes it, so the next drop speaks again; total_ is never reset.
 */
#include "event_outputs/drop_count.h"

namespace event_outputs {

std::string DropCount::dropped() {
  ++total_;
  if (run_++ > 0) {
    return {};
  }
  return who_ + ": the queue of " + std::to_string(capacity_) + " events is full; " +
         (oldest_ ? "the oldest events are dropped for new ones" : "new events are dropped") +
         " until there is room";
}

std::string DropCount::settled() {
  if (run_ == 0) {
    return {};
  }
  const std::size_t run = std::exchange(run_, 0);
  return who_ + ": " + std::to_string(run) + (run == 1 ? " event was" : " events were") +
         " dropped while the queue was full";
}

}  // namespace event_outputs
