#pragma once

#include <string>
#include <string_view>

namespace common {

// Writes `text` to standard output as it is, all of it: empty when it went out, otherwise the
// system's reason ("No space left on device"), so that a program whose report could not be
// written ends with its write-failure status instead of 0.
std::string write_standard_output(std::string_view text);

}  // namespace common
