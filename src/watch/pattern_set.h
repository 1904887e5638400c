#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "block_stream/block_statistics.h"
#include "block_stream/speed_variants.h"
#include "common/result.h"
#include "watch/watch_config.h"

namespace watch {

// A source's patterns as the comparison holds them, with their variants at other speeds when
// the source has a tolerance.
struct PatternSet {
  block_stream::PreparedPatterns patterns;
  std::optional<block_stream::SpeedVariants> speed_variants;
  // The code each pattern is compared with, to place it in a block.
  std::vector<const kernels::EncodedSignal*> codes() const;
};

// The pattern sets of all sources, each made once however many sources share it: many streams
// watched for the same jingles hold their patterns and variants once.
class PatternLibrary {
 public:
  // The patterns read, encoded and tested as a comparison run does, in order; one refused is
  // an error naming it.
  common::Result<std::shared_ptr<const PatternSet>> patterns_of(const SourceConfig& source);

 private:
  // The coarse-to-fine search keeps a margin below the thresholds, so they are part of it.
  struct Key {
    std::vector<std::string> paths;
    double speed_tolerance_percent = 0;
    block_stream::SpeedSearch speed_search{};
    std::vector<unsigned> thresholds;
    auto operator<=>(const Key&) const = default;
  };
  std::mutex mutex_;
  std::map<Key, std::weak_ptr<const PatternSet>> sets_;
};

}  // namespace watch
