#include "block_stream/recording_stream.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <system_error>

#include "block_stream/parallel_blocks.h"
#include "block_stream/recording_scan.h"
#include "host_files/sound_file_decoder.h"
#include "host_files/sound_level.h"
#include "kernels/block_encoding.h"

namespace block_stream {

namespace {

namespace fs = std::filesystem;
using Listed = common::Result<std::vector<RecordingEntry>>;

// A manifest line longer than any path: the file is not a list.
constexpr std::size_t LongestManifestLine = 4096;

std::optional<std::string> add_directory(const std::string& path,
                                         std::vector<RecordingEntry>& entries) {
  std::vector<std::string> found;
  std::error_code error;
  fs::recursive_directory_iterator walk(path, fs::directory_options::skip_permission_denied, error);
  for (; !error && walk != fs::recursive_directory_iterator(); walk.increment(error)) {
    std::error_code kind_error;
    if (walk->is_regular_file(kind_error)) {
      found.push_back(walk->path().string());
    }
  }
  if (error) {
    return "cannot read the directory " + path + ": " + error.message();
  }
  std::sort(found.begin(), found.end());
  for (std::string& file : found) {
    entries.push_back({std::move(file), true});
  }
  return std::nullopt;
}

std::optional<std::string> add_manifest(const std::string& path, std::vector<std::string>& paths) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
    return "cannot read the list " + path + ": it is a directory";
  }
  // "-": the list comes on standard input, which is not closed afterwards.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(
      path == "-" ? stdin : std::fopen(path.c_str(), "rb"),
      path == "-" ? [](std::FILE*) { return 0; } : std::fclose);
  if (!file) {
    return "cannot read the list " + path + ": " +
           std::error_code(errno, std::generic_category()).message();
  }
  std::string line;
  std::size_t line_number = 1;
  for (int c = std::fgetc(file.get()); c != EOF; c = std::fgetc(file.get())) {
    if (c == '\n') {
      if (!line.empty()) {
        paths.push_back(std::move(line));
      }
      line.clear();
      ++line_number;
      continue;
    }
    if (c == '\0' || line.size() == LongestManifestLine) {
      return "the list " + path + " is not a list of files: line " + std::to_string(line_number) +
             (c == '\0' ? " holds a NUL byte" : " is too long");
    }
    line += static_cast<char>(c);
  }
  if (std::ferror(file.get())) {
    return "cannot read the list " + path;
  }
  if (!line.empty()) {
    paths.push_back(std::move(line));
  }
  return std::nullopt;
}

// The decoder of a recording at the gain set; automatic gain reads the file once for its level
// first, and `gain_db` is what it chose.
common::Result<host_files::SoundFileDecoder> open_at_gain(const std::string& path,
                                                          const GainSetting& gain,
                                                          double& gain_db) {
  if (gain.mode == GainSetting::Mode::Off) {
    return host_files::SoundFileDecoder::open(path);
  }
  gain_db = gain.db;
  if (gain.mode == GainSetting::Mode::Automatic) {
    const auto level = host_files::sound_level(path, host_files::AutoGainShare);
    if (!level) {
      return common::Result<host_files::SoundFileDecoder>::failure(level.error());
    }
    gain_db = host_files::gain_db_for_level(*level, host_files::AutoGainTarget);
  }
  return host_files::SoundFileDecoder::open(path,
                                            static_cast<float>(std::pow(10.0, gain_db / 20.0)));
}

struct BatchBlock {
  std::size_t recording;
  std::size_t number;  // from 1 in its recording
};

// Where a recording starts or ends among the blocks of a batch.
struct BatchNote {
  std::size_t position;  // blocks of the batch before it
  std::size_t recording;
  std::optional<RecordingEnd> end;  // none: the recording starts here
  double duration_s = -1;
  double gain_db = 0;
};

struct Batch {
  std::vector<std::uint8_t> samples;
  std::vector<BatchBlock> blocks;
  std::vector<BatchNote> notes;
  bool last = false;
};

// Decodes the recordings into batches of blocks, one batch at a time.
class BlockReader {
 public:
  BlockReader(const std::vector<RecordingEntry>& recordings, const StreamSettings& settings)
      : recordings_(recordings), settings_(settings) {}

  // The next batch, in the storage of `batch`, which a batch already compared hands back.
  Batch next(Batch batch) {
    batch.blocks.clear();
    batch.notes.clear();
    while (batch.blocks.size() < settings_.batch_blocks) {
      if (!decoder_ && !open_next(batch)) {
        batch.last = true;
        break;
      }
      if (decoder_) {
        read_block(batch);
      }
    }
    return batch;
  }

 private:
  // Opens the next recording to search; false when there is none.
  bool open_next(Batch& batch) {
    while (next_recording_ < recordings_.size()) {
      const std::size_t recording = next_recording_++;
      if (settings_.skip && settings_.skip(recording)) {
        continue;
      }
      double gain_db = settings_.gain.db;
      auto opened = open_at_gain(recordings_[recording].path, settings_.gain, gain_db);
      if (!opened) {
        RecordingEnd end;
        end.not_sound = recordings_[recording].found_in_directory;
        end.failure = opened.error();
        batch.notes.push_back({batch.blocks.size(), recording, end});
        continue;
      }
      decoder_.emplace(std::move(*opened));
      recording_ = recording;
      blocks_ = 0;
      batch.notes.push_back(
          {batch.blocks.size(), recording, std::nullopt, decoder_->duration_s(), gain_db});
      return true;
    }
    return false;
  }

  void read_block(Batch& batch) {
    // Reserved whole and filled a block at a time, so that a short recording does not touch the
    // pages of a whole batch; a batch handed back keeps its storage.
    batch.samples.reserve(settings_.batch_blocks * kernels::BlockSamples);
    const std::size_t needed = (batch.blocks.size() + 1) * kernels::BlockSamples;
    if (batch.samples.size() < needed) {
      batch.samples.resize(needed);
    }
    const std::span<std::uint8_t> slot =
        std::span(batch.samples)
            .subspan(batch.blocks.size() * kernels::BlockSamples, kernels::BlockSamples);
    std::size_t filled = 0;
    std::string failure;
    while (filled < slot.size()) {
      auto read = decoder_->read(slot.subspan(filled));
      if (!read) {
        failure = read.error();
        break;
      }
      if (*read == 0) {
        break;
      }
      filled += *read;
    }
    if (filled == slot.size()) {
      batch.blocks.push_back({recording_, ++blocks_});
      if (failure.empty()) {
        return;
      }
      filled = 0;
    }
    RecordingEnd end;
    end.failure = std::move(failure);
    if (filled > 0 && settings_.pad_last_block && end.failure.empty()) {
      std::fill(slot.begin() + static_cast<std::ptrdiff_t>(filled), slot.end(),
                kernels::SilenceSample);
      batch.blocks.push_back({recording_, ++blocks_});
      end.padded = true;
    } else {
      end.samples_left = filled;
    }
    end.blocks = blocks_;
    batch.notes.push_back({batch.blocks.size(), recording_, end});
    decoder_.reset();
  }

  const std::vector<RecordingEntry>& recordings_;
  const StreamSettings& settings_;
  std::size_t next_recording_ = 0;
  std::optional<host_files::SoundFileDecoder> decoder_;
  std::size_t recording_ = 0;
  std::size_t blocks_ = 0;  // of the current recording so far
};

}  // namespace

Listed list_recordings(const std::vector<std::string>& paths, const std::string& manifest_path) {
  std::vector<std::string> named = paths;
  if (!manifest_path.empty()) {
    if (auto problem = add_manifest(manifest_path, named)) {
      return Listed::failure(*problem);
    }
  }
  std::vector<RecordingEntry> entries;
  for (const std::string& path : named) {
    std::error_code error;
    if (path != "-" && fs::is_directory(path, error)) {
      if (auto problem = add_directory(path, entries)) {
        return Listed::failure(*problem);
      }
    } else {
      entries.push_back({path, false});
    }
  }
  return entries;
}

void scan_recordings(const std::vector<RecordingEntry>& recordings,
                     const PreparedPatterns& patterns, const StreamSettings& settings,
                     ScanListener& listener) {
  const kernels::EncodedSignal first_history = first_history_code();
  BlockReader reader(recordings, settings);
  Batch batch = reader.next(Batch{});
  Batch spare;
  // The code of the last block of the batch before: the history of the first of this one when
  // it continues the same recording.
  kernels::EncodedSignal carried_code = first_history;
  std::vector<kernels::EncodedSignal> codes;
  std::vector<kernels::SlotStats> slot_stats;
  std::vector<MatchedVariants> matched;
  while (true) {
    std::future<Batch> ahead;
    if (!batch.last) {
      ahead = std::async(std::launch::async, [&reader, recycled = std::move(spare)]() mutable {
        return reader.next(std::move(recycled));
      });
    }
    const std::size_t count = batch.blocks.size();
    codes.resize(count);
    slot_stats.resize(count);
    matched.resize(settings.speed_variants != nullptr ? count : 0);
    for_each_block(count, settings.jobs, [&](std::size_t index) {
      kernels::PatternSamples samples;
      std::copy_n(
          batch.samples.begin() + static_cast<std::ptrdiff_t>(index * kernels::BlockSamples),
          samples.size(), samples.begin());
      kernels::encode_block(samples, codes[index]);
    });
    const auto history_of = [&](std::size_t index) -> const kernels::EncodedSignal& {
      return batch.blocks[index].number == 1 ? first_history
             : index == 0                    ? carried_code
                                             : codes[index - 1];
    };
    if (settings.speed_variants == nullptr) {
      for_each_block(count, settings.jobs, [&](std::size_t index) {
        slot_stats[index] = compare_block(settings.form, patterns, history_of(index), codes[index]);
      });
    } else {
      // Runs of blocks spread over the threads, each run compared variant group by group;
      // shorter runs where a long one would leave threads without work.
      const std::size_t run_blocks = std::clamp<std::size_t>(
          (count + settings.jobs - 1) / settings.jobs, 1, BlocksPerVariantRun);
      const std::size_t runs = (count + run_blocks - 1) / run_blocks;
      for_each_block(runs, settings.jobs, [&](std::size_t run) {
        const std::size_t first = run * run_blocks;
        const std::size_t size = std::min(run_blocks, count - first);
        std::array<BlockCodes, BlocksPerVariantRun> blocks;
        std::array<VariantComparison, BlocksPerVariantRun> best;
        for (std::size_t at = 0; at < size; ++at) {
          blocks[at] = {&history_of(first + at), &codes[first + at]};
        }
        compare_blocks_at_speeds(settings.form, *settings.speed_variants,
                                 std::span(blocks).first(size), std::span(best).first(size));
        for (std::size_t at = 0; at < size; ++at) {
          slot_stats[first + at] = best[at].slot_stats;
          matched[first + at] = best[at].matched;
        }
      });
    }
    std::size_t note = 0;
    for (std::size_t index = 0; index <= count; ++index) {
      for (; note < batch.notes.size() && batch.notes[note].position == index; ++note) {
        const BatchNote& told = batch.notes[note];
        if (told.end) {
          listener.recording_ended(told.recording, *told.end);
        } else {
          if (settings.gain.mode != GainSetting::Mode::Off) {
            listener.gain_chosen(told.recording, told.gain_db);
          }
          listener.recording_started(told.recording, told.duration_s);
        }
      }
      if (index < count && settings.speed_variants != nullptr) {
        listener.block_compared_at_speeds(batch.blocks[index].recording, batch.blocks[index].number,
                                          slot_stats[index], history_of(index), codes[index],
                                          matched[index]);
      } else if (index < count) {
        listener.block_compared(batch.blocks[index].recording, batch.blocks[index].number,
                                slot_stats[index], history_of(index), codes[index]);
      }
    }
    if (count > 0) {
      carried_code = codes[count - 1];
    }
    if (batch.last) {
      return;
    }
    spare = std::move(batch);
    batch = ahead.get();
  }
}

}  // namespace block_stream
