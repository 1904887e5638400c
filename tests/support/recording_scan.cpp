/*
 * Computes block statistics in two parallel passes over a recording: the first encodes every
 * block, the second compares each with its predecessor's code. The first must be complete before
 * the second starts, because a comparison reads a code that another thread may have written.
 */
#include "support/recording_scan.h"

#include <algorithm>
#include <cstddef>

#include "block_stream/first_history.h"
#include "block_stream/parallel_blocks.h"
#include "kernels/block_encoding.h"

namespace testing_support {

std::vector<kernels::SlotStats> scan_recording(std::span<const std::uint8_t> recording,
                                               const block_stream::PreparedPatterns& patterns,
                                               kernels::KernelForm form, unsigned jobs) {
  const std::size_t blocks = recording.size() / kernels::BlockSamples;
  // codes[n] is the code of block n, counted from 1; codes[0] the history before the first.
  std::vector<kernels::EncodedSignal> codes(blocks + 1);
  // The shift by one gives block 0 a predecessor without a special case: it compares codes[0] with
  // codes[1].
  codes[0] = block_stream::first_history_code();
  block_stream::for_each_block(blocks, jobs, [&](std::size_t block) {
    kernels::PatternSamples samples;
    std::copy_n(recording.begin() + static_cast<std::ptrdiff_t>(block * kernels::BlockSamples),
                samples.size(), samples.begin());
    // Each call writes only its own element of a vector sized beforehand, so no lock is needed.
    kernels::encode_block(samples, codes[block + 1]);
  });
  std::vector<kernels::SlotStats> slot_stats(blocks);
  block_stream::for_each_block(blocks, jobs, [&](std::size_t block) {
    std::vector<kernels::ComparisonStats> stats(patterns.count());
    block_stream::compare_block(form, patterns, codes[block], codes[block + 1], stats);
    // Only the first patterns.count() slots are filled; the others keep their initial value.
    std::copy(stats.begin(), stats.end(), slot_stats[block].begin());
  });
  return slot_stats;
}

}  // namespace testing_support
