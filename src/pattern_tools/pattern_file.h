#pragma once

#include <string>

#include "kernels/kernel_types.h"

namespace pattern_tools {

// Writes a pattern file as Quorvel records one (block_stream's header, then the samples) at
// `path`: over an existing file only with `replace`, and never a half-written one. Empty when
// done; otherwise the one-line reason, with nothing left behind.
std::string write_pattern_file(const std::string& path, const kernels::PatternSamples& samples,
                               bool replace);

}  // namespace pattern_tools
