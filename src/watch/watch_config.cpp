#include "watch/watch_config.h"

#include <cstdint>

namespace watch {

bool in_shard(const std::string& name, const Shard& shard) {
  // FNV-1a: the same on every machine and in every version, so instances agree.
  std::uint32_t hash = 2166136261U;
  for (const char c : name) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 16777619U;
  }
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

}  // namespace watch
