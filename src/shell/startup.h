#pragma once

namespace shell {

// The program's entry: detection, the configuration report and what exit will restore, the
// voice prompt, then the main menu until EXIT ends the program.
[[noreturn]] void program_start();
void detect_mmx();
bool detect_sound_card();
void read_card_resources();

}  // namespace shell
