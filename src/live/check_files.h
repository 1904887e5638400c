#pragma once

#include <cstdint>

namespace live {

// Names the check file of a detection of `pattern` (1 to 3) after the current month, day,
// hour and minute: "checkK\MMDDHHMM.wav".
void make_check_file_name(std::uint8_t pattern);
// Writes the pattern-file header and last_block_copy under that name, aside and renamed (as a
// pattern file is), so that a full disk leaves no short file. A name already taken gets "-2",
// "-3", ... so that no earlier check file is replaced; a directory that has gone is made again.
void write_check_file();

}  // namespace live
