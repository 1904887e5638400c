#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>

namespace pc {

enum class ClockMode : std::uint8_t { Real, Virtual };

using Nanoseconds = std::uint64_t;
using EventId = std::uint64_t;

inline constexpr Nanoseconds NanosecondsPerSecond = 1'000'000'000;

// The machine's one time base, in integer nanoseconds since power-on, and its scheduler.
// Real time follows the host's monotonic clock; virtual time moves only when told to, which is
// what the machine does while the program waits.
class Clock {
 public:
  explicit Clock(ClockMode mode);

  ClockMode mode() const { return mode_; }
  Nanoseconds now() const;

  // Virtual time only: moves time forward (never back).
  void advance_to(Nanoseconds time);

  EventId schedule_at(Nanoseconds time, std::function<void()> action);
  void cancel(EventId id);
  std::optional<Nanoseconds> next_event_time() const;
  // Runs, in time order, every event due at the current time; returns whether any ran.
  bool run_due_events();

  // The host time at which machine time `time` is reached (real time only).
  std::chrono::steady_clock::time_point host_time_of(Nanoseconds time) const;

 private:
  ClockMode mode_;
  std::chrono::steady_clock::time_point origin_;
  Nanoseconds virtual_now_ = 0;
  EventId next_id_ = 1;
  std::map<std::pair<Nanoseconds, EventId>, std::function<void()>> events_;
  std::map<EventId, Nanoseconds> event_times_;
};

}  // namespace pc
