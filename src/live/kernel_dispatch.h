#pragma once

#include <cstddef>

namespace live {

// One kernel call over AppState's codes for `pattern_count` patterns (slots 1 to n): the fast
// form when the processor has MMX, else the plain form (one pattern). Interrupts are let in at
// the kernel's safe points.
void compare_block(std::size_t pattern_count);

}  // namespace live
