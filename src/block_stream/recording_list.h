#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace block_stream {

// A recording to search. One found in a directory that turns out not to be sound is passed
// over; one named by the operator is an error.
struct RecordingEntry {
  std::string path;
  bool found_in_directory = false;
};

// The recordings named, in order: a directory stands for every regular file under it, in the
// order of their paths; `manifest_path` (if not empty) adds the files it lists, one a line ("-":
// standard input).
common::Result<std::vector<RecordingEntry>> list_recordings(const std::vector<std::string>& paths,
                                                            const std::string& manifest_path);

}  // namespace block_stream
