#pragma once

#include "shell/foreground_reentry.h"

namespace shell {

// The menu's three entries: every action comes back through one of them. None returns.
// Text mode 3 first, then menu_restart.
[[noreturn]] void menu_restart_with_mode();
// Drops whatever the caller had in progress and redraws the menu from AppState.
[[noreturn]] void menu_restart();
// The key loop with the screen as it is.
[[noreturn]] void menu_resume();

// The whole menu, from AppState and the pattern files on disk.
void draw_menu();

// The foreground loop's half of an entry, after the unwinding.
[[noreturn]] void enter_menu(ForegroundReentry::Entry entry);

}  // namespace shell
