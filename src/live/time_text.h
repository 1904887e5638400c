#pragma once

namespace live {

// Fills time_text from the DOS clock: "HH:MM   DD Mon YYYY", leading zeros of the hour and the
// day blanked.
void format_time_text();

}  // namespace live
