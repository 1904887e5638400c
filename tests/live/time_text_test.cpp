/*
 * Starts the machine at a given date and time, formats the time text and compares it with the
 * expected 19 characters.
 */
#include "live/time_text.h"

#include <gtest/gtest.h>

#include <string>

#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

struct TimeTextCase {
  pc::CivilTime at;
  const char* text;
};

class TimeTextTest : public testing_support::MachineTest,
                     public ::testing::WithParamInterface<TimeTextCase> {};

TEST_P(TimeTextTest, ShowsHourMinuteDayMonthAndYearWithLeadingZerosBlanked) {
  config.start_time = GetParam().at;
  std::string text;
  run_program([&] {
    live::format_time_text();
    // Copied by length, as the text ends in '$', the DOS string terminator, and not in a null.
    text.assign(state::app().comparison.time_text.data(), state::TimeTextLength);
    EXPECT_EQ(state::app().comparison.time_text[state::TimeTextLength], '$');
  });
  EXPECT_EQ(text, GetParam().text);
}

// Only the leading digit of hour and day is blanked: midnight reads " 0:00", and minutes keep both
// digits.
INSTANTIATE_TEST_SUITE_P(
    Dates, TimeTextTest,
    ::testing::Values(TimeTextCase{{1999, 3, 7, 9, 5, 0, 0}, " 9:05    7 Mar 1999"},
                      TimeTextCase{{1999, 12, 31, 23, 59, 59, 0}, "23:59   31 Dec 1999"},
                      TimeTextCase{{2000, 1, 1, 0, 0, 0, 0}, " 0:00    1 Jan 2000"},
                      TimeTextCase{{2026, 10, 20, 10, 0, 0, 0}, "10:00   20 Oct 2026"}));

}  // namespace
