#pragma once

#include <cstdint>

namespace state {

// How the foreground comes back to the main menu from any depth, an interrupt handler included:
// the menu's entries throw it and only the foreground loop of program_start catches it, so
// every frame in between is dropped. Nothing else may catch it.
struct ForegroundReentry {
  enum class Entry : std::uint8_t {
    RestartWithMode,  // text mode 3, then as Restart
    Restart,          // reset the card, apply the mixer settings, redraw, then the key loop
    Resume,           // the key loop alone, screen unchanged
  };
  Entry entry = Entry::Restart;
};

// The menu's three entries, for every part of the program that comes back to the menu. None
// returns; the foreground loop carries out the entry once the caller's frames are gone.
[[noreturn]] void menu_restart_with_mode();
[[noreturn]] void menu_restart();
[[noreturn]] void menu_resume();

}  // namespace state
