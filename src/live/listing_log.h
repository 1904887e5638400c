#pragma once

#include <cstdint>

namespace live {

// Entries of "listing.lst", each appended by opening, seeking to the end, writing and closing.
void log_start();
void log_detection(std::uint8_t pattern);  // pattern: 1 to 3
void log_finish();

}  // namespace live
