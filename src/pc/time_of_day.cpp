/*
 * Derives the PC's calendar time and its BIOS tick count from one sum: a start moment plus the
 * machine clock's elapsed nanoseconds. The start comes as a CivilTime, for instance from the
 * host's clock or from parsed text, and WallClock splits it once into a day number and nanoseconds
 * into that day. Nothing is updated afterwards; each query reads the clock and handles midnight by
 * division.
 */
#include "pc/time_of_day.h"

#include <charconv>
#include <ctime>

namespace pc {

namespace {

constexpr std::int64_t SecondsPerDay = 86'400;

// Days from 1970-01-01 to the given civil date (proleptic Gregorian).
std::int64_t days_from_civil(int year, int month, int day) {
  // Years run from March here, which puts the leap day last; January and February therefore count
  // with the year before.
  const int y = month <= 2 ? year - 1 : year;
  // Rounds down for negative years too, where plain division would round towards zero.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = y - era * 400;
  const int mp = (month + 9) % 12;
  // The fraction is the number of days before month mp counted from March: for May, mp is 2 and
  // 308 / 5 = 61, the days of March and April.
  const int doy = (153 * mp + 2) / 5 + day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 400 years have 146,097 days. For 1970-01-01 the era is 4 and doe 135,080, so 584,388 + 135,080
  // - 719,468 = 0.
  return static_cast<std::int64_t>(era) * 146'097 + doe - 719'468;
}

// The inverse of days_from_civil, through the same years that start in March.
void civil_from_days(std::int64_t days, int& year, int& month, int& day) {
  days += 719'468;
  const std::int64_t era = (days >= 0 ? days : days - 146'096) / 146'097;
  const auto doe = static_cast<int>(days - era * 146'097);
  // Takes the leap days out before dividing by 365. The last term keeps the final day of an era,
  // 146,096, in year 399 instead of 400.
  const int yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const int doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  year = static_cast<int>(yoe + era * 400) + (month <= 2 ? 1 : 0);
}

// The month indexes the table, so it must be 1 to 12; parse_civil_time tests that earlier in the
// same condition.
int days_in_month(int year, int month) {
  static constexpr int Days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : Days[month - 1];
}

// The number must fill the whole field: for "1x" from_chars stops after the 1, so end falls short
// and the field is refused.
bool read_number(std::string_view text, std::size_t at, std::size_t digits, int& value) {
  if (at + digits > text.size()) {
    return false;
  }
  const char* first = text.data() + at;
  const auto [end, error] = std::from_chars(first, first + digits, value);
  return error == std::errc{} && end == first + digits;
}

constexpr Nanoseconds NanosecondsPerDay = SecondsPerDay * NanosecondsPerSecond;

}  // namespace

CivilTime host_local_time() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  localtime_r(&now.tv_sec, &local);
  return CivilTime{local.tm_year + 1900,
                   local.tm_mon + 1,
                   local.tm_mday,
                   local.tm_hour,
                   local.tm_min,
                   local.tm_sec,
                   static_cast<int>(now.tv_nsec / 10'000'000)};
}

std::optional<CivilTime> parse_civil_time(std::string_view text) {
  CivilTime time;
  // Must come first, because the separator test below indexes as far as character 13.
  if (text.size() != 16 && text.size() != 19) {
    return std::nullopt;
  }
  if (text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':') {
    return std::nullopt;
  }
  if (!read_number(text, 0, 4, time.year) || !read_number(text, 5, 2, time.month) ||
      !read_number(text, 8, 2, time.day) || !read_number(text, 11, 2, time.hour) ||
      !read_number(text, 14, 2, time.minute)) {
    return std::nullopt;
  }
  if (text.size() == 19 && (text[16] != ':' || !read_number(text, 17, 2, time.second))) {
    return std::nullopt;
  }
  // DOS dates run from 1980 to 2107.
  if (time.year < 1980 || time.year > 2107 || time.month < 1 || time.month > 12 || time.day < 1 ||
      time.day > days_in_month(time.year, time.month) || time.hour > 23 || time.minute > 59 ||
      time.second > 59) {
    return std::nullopt;
  }
  return time;
}

int day_of_week(const CivilTime& time) {
  const std::int64_t days = days_from_civil(time.year, time.month, time.day);
  // Before 1970 the remainder can be as low as -6; adding 11 (7 + 4) makes it positive and applies
  // the Thursday offset.
  return static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
}

// The start is the moment at which the clock reads 0, not the moment of construction. The clock is
// held by reference and must outlive this object.
WallClock::WallClock(const CivilTime& start, const Clock& clock)
    : clock_(clock),
      start_day_(days_from_civil(start.year, start.month, start.day)),
      start_into_day_(
          static_cast<Nanoseconds>(start.hour * 3600 + start.minute * 60 + start.second) *
              NanosecondsPerSecond +
          static_cast<Nanoseconds>(start.hundredths) * (NanosecondsPerSecond / 100)) {}

Nanoseconds WallClock::into_day() const {
  return (start_into_day_ + clock_.now()) % NanosecondsPerDay;
}

CivilTime WallClock::now() const {
  // One reading serves both date and time, so they agree across midnight: a start at 23:59:59 plus
  // 2 s gives 00:00:01 on the next day.
  const Nanoseconds total = start_into_day_ + clock_.now();
  CivilTime result;
  civil_from_days(start_day_ + static_cast<std::int64_t>(total / NanosecondsPerDay), result.year,
                  result.month, result.day);
  const Nanoseconds rest = total % NanosecondsPerDay;
  const auto seconds = static_cast<int>(rest / NanosecondsPerSecond);
  result.hour = seconds / 3600;
  result.minute = seconds / 60 % 60;
  result.second = seconds % 60;
  result.hundredths = static_cast<int>(rest % NanosecondsPerSecond / (NanosecondsPerSecond / 100));
  return result;
}

std::uint32_t WallClock::ticks_since_midnight() const {
  // Late in the day the product is about 10^20, more than 64 bits hold.
  const unsigned __int128 product = static_cast<unsigned __int128>(into_day()) * TimerInputHz;
  return static_cast<std::uint32_t>(product / (TimerDivisor * NanosecondsPerSecond));
}

Nanoseconds WallClock::until_next_tick() const {
  const Nanoseconds now = into_day();
  const std::uint64_t next = ticks_since_midnight() + 1ULL;
  // The first nanosecond at which the count reaches `next`.
  const unsigned __int128 scaled =
      static_cast<unsigned __int128>(next) * TimerDivisor * NanosecondsPerSecond +
      (TimerInputHz - 1);
  // The added TimerInputHz - 1 makes this round up: tick 1 falls at about 54,925,493.2 ns, so the
  // count first shows it at 54,925,494.
  const auto at = static_cast<Nanoseconds>(scaled / TimerInputHz);
  // At least 1, so that a wait for this long moves time forward.
  return at > now ? at - now : 1;
}

}  // namespace pc
