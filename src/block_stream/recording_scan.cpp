/*
 * Searches a recording held in memory in two passes over its whole blocks, sharing one array of
 * codes. The first pass writes each block's code; the second compares each code after the one
 * before it, so the first must have finished before it starts.
 */
#include "block_stream/recording_scan.h"

#include <algorithm>
#include <cstddef>

#include "block_stream/parallel_blocks.h"
#include "kernels/block_encoding.h"
#include "kernels/noise_generator.h"

namespace block_stream {

kernels::EncodedSignal first_history_code() {
  kernels::EncodedSignal code;
  std::uint16_t random_state = kernels::RandomStartState;
  kernels::fill_random_code(code, random_state);
  return code;
}

std::size_t whole_blocks(std::size_t recording_samples) {
  // The division drops a partial block at the end; fewer samples than one block give 0, and the
  // scan then returns an empty vector.
  return recording_samples / kernels::BlockSamples;
}

std::vector<kernels::SlotStats> scan_recording(std::span<const std::uint8_t> recording,
                                               const PreparedPatterns& patterns,
                                               kernels::KernelForm form, unsigned jobs) {
  const std::size_t blocks = whole_blocks(recording.size());
  // codes[n] is the code of block n, counted from 1; codes[0] the history before the first.
  std::vector<kernels::EncodedSignal> codes(blocks + 1);
  codes[0] = first_history_code();
  for_each_block(blocks, jobs, [&](std::size_t block) {
    kernels::PatternSamples samples;
    // Encoding changes the samples in place, so it gets a copy, not the read-only recording.
    std::copy_n(recording.begin() + static_cast<std::ptrdiff_t>(block * kernels::BlockSamples),
                samples.size(), samples.begin());
    kernels::encode_block(samples, codes[block + 1]);
  });
  std::vector<kernels::SlotStats> slot_stats(blocks);
  for_each_block(blocks, jobs, [&](std::size_t block) {
    slot_stats[block] = compare_block(form, patterns, codes[block], codes[block + 1]);
  });
  return slot_stats;
}

}  // namespace block_stream
