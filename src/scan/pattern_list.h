#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace scan {

// A pattern as the outputs name it.
struct NamedPattern {
  std::string name;
  std::string path;
};

// The patterns that the values of --pattern name, in order: a file (named by its stem,
// "bell.wav" is "bell"), NAME=FILE (a value that names no file and has a name before its first
// "="), or a directory (every entry in it, in the order of their names, each named by its stem).
// A directory that holds nothing, an empty name or two patterns of one name are an error.
// Whether each file is a pattern file is for its reading to say.
common::Result<std::vector<NamedPattern>> list_patterns(std::span<const std::string> given);

// Each of `pattern_count` patterns' threshold from --threshold's values: one for every pattern
// or one per pattern.
common::Result<std::vector<unsigned>> thresholds_per_pattern(std::span<const unsigned> given,
                                                             std::size_t pattern_count);

}  // namespace scan
