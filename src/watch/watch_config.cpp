/*
 * Settles which sources and patterns an instance works with: sources are shared out by a hash of
 * their names, and pattern directories are expanded into the files they hold.
 */
#include "watch/watch_config.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "block_stream/pattern_directory.h"

namespace watch {

bool in_shard(const std::string& name, const Shard& shard) {
  // FNV-1a: the same on every machine and in every version, so instances agree.
  std::uint32_t hash = 2166136261U;
  for (const char c : name) {
    // The cast gives bytes above 127 the same value whether char is signed or not. The
    // multiplication wraps modulo 2^32.
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
  // Shards count from 1: with a count of 4, a remainder of 2 belongs to shard 3. The count must
  // not be 0.
  return hash % shard.count == shard.index - 1;
}

std::vector<SourceConfig> sources_of_shard(const WatchConfig& config) {
  if (!config.shard) {
    return config.sources;
  }
  std::vector<SourceConfig> mine;
  for (const SourceConfig& source : config.sources) {
    if (in_shard(source.name, *config.shard)) {
      mine.push_back(source);
    }
  }
  return mine;
}

// Patterns are moved out as it goes, so after a failure the configuration is partly rewritten and
// not fit for use.
common::Result<void> list_pattern_directories(WatchConfig& config) {
  namespace fs = std::filesystem;
  for (SourceConfig& source : config.sources) {
    std::vector<PatternConfig> listed;
    for (PatternConfig& pattern : source.patterns) {
      std::error_code error;
      // A path that cannot be examined counts as no directory and stays in the list as a file.
      if (!fs::is_directory(pattern.path, error)) {
        listed.push_back(std::move(pattern));
        continue;
      }
      if (pattern.name != fs::path(pattern.path).stem().string()) {
        return common::Failure{"source " + source.name + ": the patterns in " + pattern.path +
                               " are named by their files, not " + pattern.name};
      }
      auto files = block_stream::pattern_files_in(pattern.path);
      if (!files) {
        return common::Failure{"source " + source.name + ": " + files.error()};
      }
      for (std::string& file : *files) {
        // Braced initialisers run left to right, so the stem is taken before the path is moved
        // away.
        listed.push_back({fs::path(file).stem().string(), std::move(file)});
      }
    }
    source.patterns = std::move(listed);
  }
  return {};
}

}  // namespace watch
