#pragma once

namespace patterns {

// The menu's RECORD and PLAY actions for pattern 1, 2 or 3, on the menu's screen.
// Records 3 s from the selected input into the pattern's file and selects it; comes back
// through menu_restart.
[[noreturn]] void record_pattern_flow(int pattern);
// Plays the pattern's file with the live inputs off the output; comes back through menu_resume.
[[noreturn]] void play_pattern_flow(int pattern);

// A timed bar of 30 cells, one every 0.1 s, that keys cannot cut short.
void show_progress_bar();

}  // namespace patterns
