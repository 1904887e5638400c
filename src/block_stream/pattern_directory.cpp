/*
 * Lists one level of a directory without filtering, so a subdirectory is listed too.
 */
#include "block_stream/pattern_directory.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

namespace block_stream {

common::Result<std::vector<std::string>> pattern_files_in(const std::string& directory) {
  using Listed = common::Result<std::vector<std::string>>;
  std::vector<std::string> entries;
  std::error_code error;
  for (std::filesystem::directory_iterator entry(directory, error), end; !error && entry != end;
       entry.increment(error)) {
    entries.push_back(entry->path().string());
  }
  // A failed increment also ends the loop, so a partial list is turned away here.
  if (error) {
    return Listed::failure("cannot list the patterns in " + directory + ": " + error.message());
  }
  if (entries.empty()) {
    return Listed::failure(directory + " holds no pattern files");
  }
  // The iterator gives entries in no specified order.
  std::sort(entries.begin(), entries.end());
  return entries;
}

}  // namespace block_stream
