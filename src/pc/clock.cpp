/*
 * Keeps machine time and a queue of actions to run at set times. Two maps describe the same
 * pending events and must change together: one is ordered by time and then id, so its front is the
 * earliest event, and the other gives the time for an id, so that a cancel can rebuild the full
 * key. Scheduling only records an action; it runs when run_due_events finds its time reached.
 */
#include "pc/clock.h"

#include <cassert>

namespace pc {

Clock::Clock(ClockMode mode) : mode_(mode), origin_(std::chrono::steady_clock::now()) {}

Nanoseconds Clock::now() const {
  if (mode_ == ClockMode::Virtual) {
    return virtual_now_;
  }
  const auto elapsed = std::chrono::steady_clock::now() - origin_;
  return static_cast<Nanoseconds>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count());
}

void Clock::advance_to(Nanoseconds time) {
  assert(mode_ == ClockMode::Virtual);
  if (time > virtual_now_) {
    virtual_now_ = time;
  }
}

EventId Clock::schedule_at(Nanoseconds time, std::function<void()> action) {
  // Ids rise with each call, so events set for the same time run in the order they were scheduled.
  const EventId id = next_id_++;
  events_.emplace(std::make_pair(time, id), std::move(action));
  event_times_.emplace(id, time);
  return id;
}

void Clock::cancel(EventId id) {
  const auto found = event_times_.find(id);
  if (found == event_times_.end()) {
    return;
  }
  events_.erase({found->second, id});
  event_times_.erase(found);
}

std::optional<Nanoseconds> Clock::next_event_time() const {
  if (events_.empty()) {
    return std::nullopt;
  }
  return events_.begin()->first.first;
}

bool Clock::run_due_events() {
  bool ran = false;
  // An action may schedule or cancel events, so the queue is looked at afresh each time.
  while (!events_.empty() && events_.begin()->first.first <= now()) {
    // The action is moved out and both entries erased before it runs, so it can schedule anew, and
    // cancelling its own id does nothing.
    auto first = events_.begin();
    std::function<void()> action = std::move(first->second);
    event_times_.erase(first->first.second);
    events_.erase(first);
    action();
    ran = true;
  }
  return ran;
}

std::chrono::steady_clock::time_point Clock::host_time_of(Nanoseconds time) const {
  return origin_ + std::chrono::nanoseconds(time);
}

}  // namespace pc
