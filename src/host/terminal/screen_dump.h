#pragma once

#include <string>

#include "pc/screen_snapshot.h"

namespace host {

// The screen as text: 25 lines of 80 characters (code page 437 shown in UTF-8, trailing blanks
// kept), a line "--", 25 lines of 160 lower-case hexadecimal digits (each cell's attribute), and
// "cursor ROW COL". Every line ends with a line feed.
std::string format_screen_dump(const pc::ScreenSnapshot& screen);

}  // namespace host
