#pragma once

#include <string_view>

#include "common/result.h"

namespace common {

// Writes `text` to standard output as it is, all of it: done when it went out, otherwise the
// system's reason ("No space left on device"), so that a program whose report could not be
// written ends with its write-failure status instead of 0.
Result<void> write_standard_output(std::string_view text);

}  // namespace common
