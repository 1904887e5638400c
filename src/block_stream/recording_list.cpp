/*
 * Expands the paths given directly and those read from a manifest into one flat list. The
 * manifest's paths are first put behind the direct ones, then each path is treated alike: a
 * directory is replaced by the regular files beneath it, and anything else is kept as it stands.
 * The first failure ends the listing, and nothing gathered so far is returned.
 */
#include "block_stream/recording_list.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>

namespace block_stream {

namespace {

namespace fs = std::filesystem;
using Listed = common::Result<std::vector<RecordingEntry>>;

// A manifest line longer than any path: the file is not a list.
constexpr std::size_t LongestManifestLine = 4096;

// The files are sorted apart from what `entries` already holds, so directories keep the order they
// were named in; `entries` is touched only after the whole walk has succeeded.
common::Result<void> add_directory(const std::string& path, std::vector<RecordingEntry>& entries) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    // An entry whose kind cannot be read is passed over without ending the walk.
    std::error_code kind_error;
    if (walk->is_regular_file(kind_error)) {
      found.push_back(walk->path().string());
    }
  }
  if (error) {
    return common::Failure{"cannot read the directory " + path + ": " + error.message()};
  }
  std::sort(found.begin(), found.end());
  for (std::string& file : found) {
    entries.push_back({std::move(file), true});
  }
  return {};
}

common::Result<void> add_manifest(const std::string& path, std::vector<std::string>& paths) {
  // Opening a directory for reading can succeed and fail only at the first read, so it is refused
  // beforehand with a clear message.
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return common::Failure{"cannot read the list " + path + ": it is a directory"};
  }
  // "-": the list comes on standard input, which is not closed afterwards.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      path == "-" ? stdin : std::fopen(path.c_str(), "rb"),
      path == "-" ? [](std::FILE*) { return 0; } : std::fclose);
  if (!file) {
    return common::Failure{"cannot read the list " + path + ": " +
                           std::error_code(errno, std::generic_category()).message()};
  }
  std::string line;
  std::size_t line_number = 1;
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    if (c == '\n') {
      if (!line.empty()) {
        paths.push_back(std::move(line));
      }
      // A moved-from string has unspecified content, so it is cleared before reuse.
      line.clear();
      ++line_number;
      continue;
    }
    // A line of exactly 4096 characters passes; one more before the newline is refused.
    if (c == '\0' || line.size() == LongestManifestLine) {
      return common::Failure{"the list " + path + " is not a list of files: line " +
                             std::to_string(line_number) +
                             (c == '\0' ? " holds a NUL byte" : " is too long")};
    }
    line += static_cast<char>(c);
  }
  // fgetc returns EOF for a read error as well as at the end.
  if (std::ferror(file.get())) {
    return common::Failure{"cannot read the list " + path};
  }
  // The last line may lack its newline.
  if (!line.empty()) {
    paths.push_back(std::move(line));
  }
  return {};
}

}  // namespace

Listed list_recordings(const std::vector<std::string>& paths, const std::string& manifest_path) {
  std::vector<std::string> named = paths;
  if (!manifest_path.empty()) {
    if (auto added = add_manifest(manifest_path, named); !added) {
      return added.failure();
    }
  }
  std::vector<RecordingEntry> entries;
  for (const std::string& path : named) {
    std::error_code error;
    // A path that cannot be examined counts as no directory and stays in the list as an entry.
    if (path != "-" && fs::is_directory(path, error)) {
      if (auto added = add_directory(path, entries); !added) {
        return added.failure();
      }
    } else {
      entries.push_back({path, false});
    }
  }
  return entries;
}

}  // namespace block_stream
