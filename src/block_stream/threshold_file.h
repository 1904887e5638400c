#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace block_stream {

// The first line of a thresholds file as `quorvel-scan --calibrate-output` writes it; lines
// starting with "#" and blank lines say nothing.
inline constexpr std::string_view ThresholdFileHeading = "# thresholds by pattern name";

// Each pattern's threshold by name, and what the file and the patterns did not agree on.
struct NamedThresholds {
  std::vector<unsigned> thresholds;  // [pattern]
  std::vector<std::string> notes;    // a line each, for the operator
};

// Reads a thresholds file, a "NAME THRESHOLD" line per pattern (NAME: all before the last
// blank; THRESHOLD 0 to 99), for the patterns `names`: a name of no pattern is passed over and
// a pattern the file does not name takes `default_threshold`, each with a note. A line of
// another form, a name given twice or a file that cannot be read is an error naming the file.
common::Result<NamedThresholds> read_threshold_file(const std::string& path,
                                                    std::span<const std::string> names,
                                                    unsigned default_threshold);

// The file's text: the heading, then "NAME THRESHOLD" for each pattern in order.
std::string threshold_file_text(std::span<const std::string> names,
                                std::span<const unsigned> thresholds);

}  // namespace block_stream
