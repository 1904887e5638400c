#pragma once

namespace live {

// Lays out the comparison screen over the set-up's header; formats the start time.
void draw_comparison_screen();

}  // namespace live
