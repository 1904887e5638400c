#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "block_stream/speed_variants.h"
#include "common/result.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// A source begins to deliver blocks.
struct SourceStart {
  std::size_t source = 0;           // its index in the stream
  double duration_s = -1;           // its length; negative when it does not say (a pipe, a stream)
  std::optional<double> gain_db{};  // with a gain set: what it is decoded at
  // It hands on each block as soon as the block is whole (a pipe, a stream): what is written of
  // its blocks is worth flushing at once.
  bool live = false;
};

// One block compared. The pointers are valid during the call only.
struct ComparedBlock {
  std::size_t source = 0;         // index of the source (recording) in the stream
  std::size_t number = 0;         // from 1 since the source started (or its history reset)
  std::int64_t first_sample = 0;  // the block's first sample in the source's sound
  std::span<const kernels::ComparisonStats> stats{};  // of each pattern, in pattern order
  // What the block was compared on, for finding where in it a pattern lies.
  const kernels::EncodedSignal* history_code = nullptr;
  const kernels::EncodedSignal* live_code = nullptr;
  // With speed variants: the variant that each pattern's statistics are of; else null.
  const MatchedVariants* matched = nullptr;
};

// A source has delivered its last block, or could not be read at all.
struct SourceEnd {
  std::size_t source = 0;
  std::size_t blocks = 0;          // compared, the padded one included
  std::size_t samples_left = 0;    // after the last whole block, not compared
  bool padded = false;             // the last partial block was filled with silence and compared
  bool not_sound = false;          // found in a directory and not a sound file: passed over
  common::Result<void> reading{};  // done: read to its end; else why not
};

// What every output of a comparison is: told of each source's start, of each of its blocks once
// compared, and of its end, in that order, one call at a time. A source that cannot be opened is
// told only its end.
class BlockListener {
 public:
  virtual ~BlockListener() = default;
  virtual void source_started(const SourceStart& start) = 0;
  virtual void block_compared(const ComparedBlock& block) = 0;
  virtual void source_ended(const SourceEnd& end) = 0;
};

// Where the pattern starts in the source at `pass` of a block: its history began a block
// before its first sample (negative before the source's start, whose history is noise).
inline std::int64_t pattern_start_sample(const ComparedBlock& block, std::size_t pass) {
  return block.first_sample - static_cast<std::int64_t>(kernels::BlockSamples) +
         static_cast<std::int64_t>(pass);
}

}  // namespace block_stream
