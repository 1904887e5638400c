#pragma once

#include <string>
#include <vector>

#include "common/result.h"

namespace block_stream {

// The files a directory of patterns holds, in the order of their names: what a pattern given as
// a directory stands for. A directory that cannot be listed or holds nothing is an error; whether
// each file is a pattern file is for its reading to say.
common::Result<std::vector<std::string>> pattern_files_in(const std::string& directory);

}  // namespace block_stream
