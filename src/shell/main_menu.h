#pragma once

#include "state/foreground_reentry.h"

namespace shell {

// The whole menu, from AppState and the pattern files on disk.
void draw_menu();

// The foreground loop's half of an entry (state/foreground_reentry.h), after the unwinding:
// Restart drops whatever the caller had in progress and redraws the menu from AppState; Resume
// is the key loop with the screen as it is.
[[noreturn]] void enter_menu(state::ForegroundReentry::Entry entry);

}  // namespace shell
