#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "block_stream/block_statistics.h"
#include "block_stream/detection_options.h"
#include "block_stream/speed_variants.h"
#include "common/result.h"
#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// A recording to search. One found in a directory that turns out not to be sound is passed
// over; one named by the operator is an error.
struct RecordingEntry {
  std::string path;
  bool found_in_directory = false;
};

// The recordings named, in order: a directory stands for every regular file under it, in the
// order of their paths; `manifest_path` (if not empty) adds the files it lists, one a line.
common::Result<std::vector<RecordingEntry>> list_recordings(const std::vector<std::string>& paths,
                                                            const std::string& manifest_path);

struct RecordingEnd {
  std::size_t blocks = 0;        // compared, the padded one included
  std::size_t samples_left = 0;  // after the last whole block, not compared
  bool padded = false;           // the last partial block was filled with silence and compared
  bool not_sound = false;        // found in a directory and not a sound file: passed over
  std::string failure;           // empty: read to its end
};

// What a scan tells as it goes, on the calling thread, in recording and block order.
class ScanListener {
 public:
  virtual ~ScanListener() = default;
  // `duration_s`: its length, negative when its header does not say.
  virtual void recording_started(std::size_t recording, double duration_s) = 0;
  // `history_code` and `live_code`: what the block was compared on, for finding where in it a
  // pattern lies.
  virtual void block_compared(std::size_t recording, std::size_t block_number,
                              const kernels::SlotStats& slot_stats,
                              const kernels::EncodedSignal& history_code,
                              const kernels::EncodedSignal& live_code) = 0;
  virtual void recording_ended(std::size_t recording, const RecordingEnd& end) = 0;
  // With the patterns compared at several speeds, instead of block_compared: `slot_stats` are
  // each pattern's best variant's, `matched` says which. A listener that does not care about
  // speeds is told block_compared alone.
  virtual void block_compared_at_speeds(std::size_t recording, std::size_t block_number,
                                        const kernels::SlotStats& slot_stats,
                                        const kernels::EncodedSignal& history_code,
                                        const kernels::EncodedSignal& live_code,
                                        const MatchedVariants& matched) {
    static_cast<void>(matched);
    block_compared(recording, block_number, slot_stats, history_code, live_code);
  }
  // With a gain set, just before recording_started: the gain the recording is decoded at.
  virtual void gain_chosen(std::size_t recording, double gain_db) {
    static_cast<void>(recording);
    static_cast<void>(gain_db);
  }
};

struct StreamSettings {
  kernels::KernelForm form = kernels::KernelForm::Fast;
  unsigned jobs = 1;
  bool pad_last_block = false;
  // Blocks decoded ahead of the comparison, twice over: the memory a scan takes.
  std::size_t batch_blocks = 512;
  // True for a recording not to search at all (its results are there already).
  std::function<bool(std::size_t)> skip;
  GainSetting gain;
  // None: the patterns as they are; else every block is compared with all their variants.
  const SpeedVariants* speed_variants = nullptr;
};

// Searches the recordings one after the other as one stream of blocks: one thread decodes the
// next batch of blocks while the comparison threads work on the current one, whatever
// recordings its blocks come from. Each recording's first block is compared after the noise
// history a live run starts with, every other after the block before it.
void scan_recordings(const std::vector<RecordingEntry>& recordings,
                     const PreparedPatterns& patterns, const StreamSettings& settings,
                     ScanListener& listener);

}  // namespace block_stream
