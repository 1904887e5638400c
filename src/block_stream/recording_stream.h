#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "block_stream/detection_options.h"
#include "block_stream/recording_list.h"
#include "block_stream/speed_variants.h"
#include "kernels/kernel_selection.h"

namespace block_stream {

struct StreamSettings {
  kernels::KernelForm form = kernels::KernelForm::Fast;
  unsigned jobs = 1;
  bool pad_last_block = false;
  // Blocks decoded ahead of the comparison, twice over: the memory a scan takes.
  std::size_t batch_blocks = 512;
  // True for a recording not to search at all (its results are there already). Called on the
  // reading thread.
  std::function<bool(std::size_t)> skip;
  GainSetting gain;
  // None: the patterns as they are; else every block is compared with all their variants.
  const SpeedVariants* speed_variants = nullptr;
};

// Searches the recordings one after the other as one stream of blocks, the listener told on the
// calling thread in recording and block order (a recording's index is its source). One thread
// decodes the next batch of blocks while the comparison threads work on the current one,
// whatever recordings its blocks come from; a live source's blocks (standard input, a pipe, a
// FIFO) are compared and told as soon as each is whole. Each recording's first block is compared
// after the noise history a live run starts with, every other after the block before it.
void scan_recordings(const std::vector<RecordingEntry>& recordings,
                     const PreparedPatterns& patterns, const StreamSettings& settings,
                     BlockListener& listener);

}  // namespace block_stream
