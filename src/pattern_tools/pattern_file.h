#pragma once

#include <string>

#include "common/result.h"
#include "kernels/kernel_types.h"

namespace pattern_tools {

// Writes a pattern file as Quorvel records one (block_stream's header, then the samples) at
// `path`: over an existing file only with `replace`, and never a half-written one. Done, or the
// one-line reason it is not written, with nothing left behind.
common::Result<void> write_pattern_file(const std::string& path,
                                        const kernels::PatternSamples& samples, bool replace);

}  // namespace pattern_tools
