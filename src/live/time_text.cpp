/*
 * Writes the clock and date at fixed positions of AppState's time_text; positions 5 to 7 are not
 * written, so they must already hold blanks.
 */
#include "live/time_text.h"

#include <cstring>

#include "console/number_output.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace live {

namespace {

constexpr char MonthNames[] = " Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec";
constexpr std::size_t MonthNameLength = 4;

}  // namespace

void format_time_text() {
  char* text = state::app().comparison.time_text.data();
  const pc::DosTime time = pc::dos::get_time();
  console::format_decimal_zero(time.hour, 2, text);
  text[2] = ':';
  console::format_decimal_zero(time.minute, 2, text + 3);
  const pc::DosDate date = pc::dos::get_date();
  console::format_decimal_zero(date.day, 2, text + 8);
  // March copies four bytes from offset 8, " Mar"; its leading space separates the month from the
  // day.
  std::memcpy(text + 10, MonthNames + (date.month - 1) * MonthNameLength, MonthNameLength);
  text[14] = ' ';
  console::format_decimal_zero(date.year, 4, text + 15);
  // Only the first digit is blanked, so 00:07 becomes " 0:07".
  for (const int position : {0, 8}) {
    if (text[position] == '0') {
      text[position] = ' ';
    }
  }
}

}  // namespace live
