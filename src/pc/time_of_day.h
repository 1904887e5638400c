#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "pc/clock.h"

namespace pc {

// A calendar date and time of day, as the DOS clock keeps it (local time, no zone).
struct CivilTime {
  int year = 1980;
  int month = 1;  // 1 to 12
  int day = 1;    // 1 to 31
  int hour = 0;
  int minute = 0;
  int second = 0;
  int hundredths = 0;
  bool operator==(const CivilTime&) const = default;
};

CivilTime host_local_time();
// "YYYY-MM-DDTHH:MM" (seconds optional as ":SS"); nothing when malformed or out of range.
std::optional<CivilTime> parse_civil_time(std::string_view text);
// 0 = Sunday.
int day_of_week(const CivilTime& time);

// The BIOS timer: 1,193,180 / 65,536 ticks a second, counted from midnight.
inline constexpr std::uint64_t TimerInputHz = 1'193'180;
inline constexpr std::uint64_t TimerDivisor = 65'536;

// The PC's date and time: a start time plus the machine clock's elapsed time.
class WallClock {
 public:
  WallClock(const CivilTime& start, const Clock& clock);

  CivilTime now() const;
  std::uint32_t ticks_since_midnight() const;
  // Machine time still to go until the tick count next changes.
  Nanoseconds until_next_tick() const;

 private:
  Nanoseconds into_day() const;

  const Clock& clock_;
  std::int64_t start_day_;  // days since 1970-01-01
  Nanoseconds start_into_day_;
};

}  // namespace pc
