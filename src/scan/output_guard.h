#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace scan {

// What an output file holds when it is the scan's own: the check that a file about to be
// replaced is one the scan wrote before.
enum class OutputKind { Events, Picture, Thresholds };

// Done when `path` may be written as an output of `kind` (named `option` in the message);
// otherwise why not: it is one of `inputs` (the same file, by any name), or it exists and holds
// something else than such an output, which only `force` replaces. A path that does not exist
// yet, or standard output ("-"), may always be written.
common::Result<void> output_allowed(const std::string& option, const std::string& path,
                                    OutputKind kind, const std::vector<std::string>& inputs,
                                    bool force);

}  // namespace scan
