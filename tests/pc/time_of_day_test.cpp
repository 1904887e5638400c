/*
 * Checks the parsing of civil times, and a wall clock that derives date, time of day and timer
 * ticks from a starting time plus the machine clock. The clock is virtual, so a test moves time by
 * hand with advance_to, which takes an absolute time and not a step; that makes exact tick edges
 * testable.
 */
#include "pc/time_of_day.h"

#include <gtest/gtest.h>

namespace {

using pc::CivilTime;

TEST(CivilTimeParsing, AcceptsDatesAndRejectsNonsense) {
  EXPECT_EQ(pc::parse_civil_time("1998-06-15T10:30"), (CivilTime{1998, 6, 15, 10, 30, 0, 0}));
  EXPECT_EQ(pc::parse_civil_time("2024-02-29T23:59:58"), (CivilTime{2024, 2, 29, 23, 59, 58, 0}));
  // A real date is not enough: 1979-12-31 is refused for its year alone, and +998 because a sign
  // is no digit.
  for (const char* bad :
       {"", "1998-06-15", "1998-13-01T00:00", "2023-02-29T00:00", "1998-06-15T24:00",
        "1979-12-31T00:00", "1998-06-15 10:30", "1998-06-15T10:3x", "+998-06-15T10:30"}) {
    EXPECT_FALSE(pc::parse_civil_time(bad)) << bad;
  }
}

TEST(WallClock, AdvancesWithTheMachineClockAcrossMidnightAndMonths) {
  pc::Clock clock(pc::ClockMode::Virtual);
  const pc::WallClock wall(CivilTime{1999, 12, 31, 23, 59, 30, 0}, clock);
  clock.advance_to(45 * pc::NanosecondsPerSecond);
  EXPECT_EQ(wall.now(), (CivilTime{2000, 1, 1, 0, 0, 15, 0}));
  EXPECT_EQ(pc::day_of_week(wall.now()), 6);  // a Saturday
}

TEST(WallClock, TicksAtTheTimerRateSinceMidnight) {
  pc::Clock clock(pc::ClockMode::Virtual);
  const pc::WallClock wall(CivilTime{2000, 1, 1, 0, 0, 0, 0}, clock);
  EXPECT_EQ(wall.ticks_since_midnight(), 0u);
  clock.advance_to(3600 * pc::NanosecondsPerSecond);
  EXPECT_EQ(wall.ticks_since_midnight(), 65543u);  // 3600 * 1193180 / 65536 = 65543.9
  // The count changes exactly at the end of the wait that until_next_tick gives.
  const pc::Nanoseconds wait = wall.until_next_tick();
  clock.advance_to(clock.now() + wait - 1);
  EXPECT_EQ(wall.ticks_since_midnight(), 65543u);
  clock.advance_to(clock.now() + 1);
  EXPECT_EQ(wall.ticks_since_midnight(), 65544u);
}

TEST(WallClock, DayHasTheBiosCountOfTicks) {
  pc::Clock clock(pc::ClockMode::Virtual);
  const pc::WallClock wall(CivilTime{2000, 1, 1, 23, 59, 59, 99}, clock);
  EXPECT_EQ(wall.ticks_since_midnight(), 0x1800AFu);  // the last tick before the BIOS wraps
  // The wall clock starts 10 ms before midnight, so 20 ms carries it 10 ms into the next day, well
  // short of that day's first tick at about 55 ms.
  clock.advance_to(20'000'000);
  EXPECT_EQ(wall.ticks_since_midnight(), 0u);
}

}  // namespace
