#pragma once

#include <cstdint>

namespace live {

// The comparison run: prepares the selected patterns (or refuses one), draws the screen, starts
// gap-free capture and compares every block until Esc. Does not return.
[[noreturn]] void run_comparison();

// Fills pattern_codes from the selected pattern files, slot 1 first. 0: all accepted;
// otherwise the number (1 to 3) of the first pattern refused.
std::uint8_t prepare_patterns();

}  // namespace live
