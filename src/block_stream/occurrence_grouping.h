#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "block_stream/block_listener.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// One occurrence of a pattern in a source: the block that shows it best, where the pattern
// starts there, and its agreement statistics.
struct Occurrence {
  std::size_t source = 0;
  std::size_t pattern = 0;  // slot, from 0
  std::size_t block_number = 0;
  std::size_t first_block = 0;  // the blocks that saw it, first to last
  std::size_t last_block = 0;
  std::int64_t start_sample = 0;
  unsigned coincidence = 0;
  std::uint16_t best_agreement = 0;  // the agreement count at that start
  kernels::ComparisonStats stats;
  std::optional<double> speed_percent;  // with speeds compared: the matching variant's
};

// Turns a source's compared blocks into occurrences. A detecting block (its coincidence reaches
// the pattern's threshold) places the pattern at its best alignment, and the detection covers
// the pattern's 3 seconds from there. The block after it sees the same occurrence when its own
// detection's span overlaps that of the occurrence's best block so far, whatever alignment it
// puts first: a neighbouring block that sees part of a self-similar pattern, or background
// beside it, puts it elsewhere within the same sound. The occurrence is then told with its best
// block, at the latest once the block after its last detecting one has been compared; a
// detection whose span lies clear of it is a new occurrence. Blocks two apart never overlap,
// and the first block after a history reset never joins what came before. With `every_block`,
// each detecting block is an occurrence of its own.
class OccurrenceGrouping {
 public:
  using Sink = std::function<void(const Occurrence&)>;

  // `thresholds[p]`: pattern p's, one for every pattern.
  OccurrenceGrouping(std::vector<unsigned> thresholds, bool every_block, Sink complete);

  // `pattern_codes[p]`: the code pattern p is compared with, to place it in the block (with
  // speed variants, the matched variant's code places it instead).
  void block_compared(const ComparedBlock& block,
                      const std::vector<const kernels::EncodedSignal*>& pattern_codes);
  // The source's sound is interrupted or over: what is open is complete.
  void flush();

  // Whether pattern p has an occurrence still open (not yet told).
  bool open(std::size_t pattern) const { return open_[pattern].has_value(); }

 private:
  std::vector<unsigned> thresholds_;
  bool every_block_;
  Sink complete_;
  std::vector<std::optional<Occurrence>> open_;  // [pattern]
};

}  // namespace block_stream
