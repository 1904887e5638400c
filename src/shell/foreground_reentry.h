#pragma once

#include <cstdint>

namespace shell {

// How the foreground comes back to the main menu from any depth, an interrupt handler included:
// the menu's entries throw it and only the foreground loop of program_start catches it, so
// every frame in between is dropped. Nothing else may catch it.
struct ForegroundReentry {
  enum class Entry : std::uint8_t {
    Restart,  // reset the card, apply the mixer settings, redraw, then the key loop
    Resume,   // the key loop alone, screen unchanged
  };
  Entry entry = Entry::Restart;
};

}  // namespace shell
