/*
 * Turns one source's blocks into events, with the work split between threads. The reader's thread
 * records when a block came and submits it to the pool; a pool thread brings the result back to
 * the tracker, and an occurrence it reports becomes a detection event. Both sides share the facts,
 * the tracker and the recent arrivals, so the entries that touch them take the one mutex and the
 * private helpers rely on it being held. No call into the pool is made while holding it.
 */
#include "watch/watched_source.h"

#include <sys/stat.h>

#include <algorithm>

namespace watch {

namespace {

// Blocks whose arrival (and, for check files, sound) is kept: those the pool may hold waiting,
// the one waiting for room, and the few before the block being compared that an occurrence
// still open may lie in.
constexpr std::size_t KeptArrivals = block_stream::ComparisonPool::DefaultQueuedBlocks + 8;

// A path counts as live when it is followed, or when it exists and is no regular file, such as a
// named pipe. An unfollowed path that stat fails on does not.
bool live_location(const SourceConfig& source) {
  if (source.kind != SourceKind::Path) {
    return true;
  }
  struct stat status {};
  return source.follow ||
         (::stat(source.location.c_str(), &status) == 0 && !S_ISREG(status.st_mode));
}

TrackerSettings tracker_settings(const SourceConfig& source, std::size_t pattern_count) {
  TrackerSettings settings;
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    settings.thresholds.push_back(source.threshold(slot));
  }
  settings.every_block = source.every_block;
  // Adding 0.5 rounds to the nearest sample, as the cast alone cuts off: a product of 1234.6 gives
  // 1235, not 1234.
  settings.hold_off_samples =
      static_cast<std::int64_t>(source.hold_off_s * kernels::SampleRateHz + 0.5);
  return settings;
}

}  // namespace

// Members are initialised in the order the header declares them. The pool may call back once the
// source is added and the reader may deliver once it exists, so what those calls use comes first.
// The values are read from source_, as the parameter has been moved from.
WatchedSource::WatchedSource(std::size_t id, SourceConfig source,
                             std::shared_ptr<const PatternSet> patterns,
                             block_stream::ComparisonPool& pool, event_outputs::EventOutput& events,
                             CheckFiles* check_files, ReaderSettings settings, Log log)
    : source_(std::move(source)),
      patterns_(std::move(patterns)),
      pattern_codes_(patterns_->codes()),
      events_(events),
      check_files_(check_files),
      log_(std::move(log)),
      live_(live_location(source_)),
      facts_{&source_, std::nullopt,
             source_.gain.mode == block_stream::GainSetting::Mode::Fixed
                 ? std::optional<double>(source_.gain.db)
                 : std::nullopt},
      tracker_(
          tracker_settings(source_, patterns_->patterns.count()),
          [this](const Occurrence& occurrence) { occurrence_found(occurrence); },
          [this](const Repeats& repeats) { send(repeats_event(facts_, repeats)); }),
      pool_(pool),
      id_(id),
      added_(pool.add_source(block_stream::BlockComparer(
                                 id, kernels::KernelForm::Fast, patterns_->patterns,
                                 patterns_->speed_variants ? &*patterns_->speed_variants : nullptr),
                             *this)),
      reader_(std::make_unique<SourceReader>(source_, settings, *this)) {}

WatchedSource::~WatchedSource() {
  reader_.reset();  // no more blocks; what was read is compared and told
  // The pool has this object as its listener, so it must let go before the members are destroyed.
  pool_.remove_source(id_);
}

void WatchedSource::block_read(std::span<const std::uint8_t> samples, std::int64_t first_sample,
                               bool history_reset, WallTime arrived) {
  {
    // Recorded before the submit, because a pool thread may compare the block at once and look its
    // arrival up. The lock ends with this scope: submit can wait for room, and the pool threads
    // that make room need the mutex in block_compared.
    const std::lock_guard lock(mutex_);
    arrivals_.push_back(
        {first_sample, arrived,
         check_files_ != nullptr
             ? std::vector<std::uint8_t>(samples.begin(), samples.begin() + kernels::BlockSamples)
             : std::vector<std::uint8_t>()});
    if (arrivals_.size() > KeptArrivals) {
      arrivals_.pop_front();
    }
  }
  if (!added_) {
    return;  // the pool has stopped
  }
  // Goes ahead of the submit so that this block, not the one after it, is compared as a first.
  if (history_reset) {
    pool_.reset_history(id_);
  }
  pool_.submit(id_, samples.first<kernels::BlockSamples>(), first_sample);
}

void WatchedSource::settle(bool interrupted) {
  // Waits without the mutex, which the blocks still being compared need to report.
  pool_.drain(id_);
  if (interrupted) {
    const std::lock_guard lock(mutex_);
    // comparing_arrived_ is empty here, so an occurrence told by the flush carries no latency.
    tracker_.flush();
  }
}

void WatchedSource::block_compared(const block_stream::ComparedBlock& block) {
  const std::lock_guard lock(mutex_);
  // Stays empty when the block's arrival is no longer held; a detection then has no latency.
  comparing_arrived_.reset();
  for (const Arrival& arrival : arrivals_) {
    if (arrival.first_sample == block.first_sample) {
      comparing_arrived_ = arrival.at;
    }
  }
  tracker_.block_compared(block, pattern_codes_);
  comparing_arrived_.reset();
}

void WatchedSource::occurrence_found(const Occurrence& occurrence) {
  // How long after the last block it needed came the event goes: the comparison's delay.
  std::optional<double> latency_s;
  if (comparing_arrived_) {
    latency_s =
        std::chrono::duration<double>(std::chrono::system_clock::now() - *comparing_arrived_)
            .count();
  }
  const std::optional<WallTime> time =
      live_ ? time_of(occurrence.start_sample) : std::optional<WallTime>();
  send(detection_event(facts_, occurrence, time, latency_s, keep_check_file(occurrence, time)));
}

std::optional<std::string> WatchedSource::keep_check_file(const Occurrence& occurrence,
                                                          const std::optional<WallTime>& time) {
  if (check_files_ == nullptr) {
    return std::nullopt;
  }
  const std::string& pattern = source_.patterns[occurrence.pattern].name;
  const std::optional<kernels::PatternSamples> sound = sound_from(occurrence.start_sample);
  if (!sound) {
    log_(source_.name + ": no check file for " + pattern + " at " +
         seconds_text(occurrence.start_sample) + " s: its sound is no longer held");
    return std::nullopt;
  }
  // Named by when it was heard, else by where it lies in the source.
  std::string when = time ? iso_time(*time) : "at" + seconds_text(occurrence.start_sample) + "s";
  std::erase_if(when, [](char c) { return c == '-' || c == ':'; });
  return check_files_->write(source_.name, pattern, when, *sound);
}

// Joins the held blocks, oldest first, with next as the first sample still wanted. For a start 5
// samples into a block, that block gives all but its first 5 and the following one gives 5 more.
std::optional<kernels::PatternSamples> WatchedSource::sound_from(std::int64_t start_sample) const {
  kernels::PatternSamples sound;
  sound.fill(0x80);
  // A start of -100 copies from sample 0 into position 100 and leaves the 100 before it at 0x80,
  // the zero level of unsigned 8-bit sound.
  std::int64_t next = std::max<std::int64_t>(start_sample, 0);
  const std::int64_t end = start_sample + static_cast<std::int64_t>(kernels::BlockSamples);
  for (const Arrival& arrival : arrivals_) {
    const std::int64_t block_end =
        arrival.first_sample + static_cast<std::int64_t>(kernels::BlockSamples);
    if (next >= end) {
      break;
    }
    // A block that begins past next leaves a hole: next stays put, and the check after the loop
    // finds the sound incomplete.
    if (arrival.samples.empty() || arrival.first_sample > next || block_end <= next) {
      continue;
    }
    const std::int64_t until = std::min(end, block_end);
    std::copy(arrival.samples.begin() + (next - arrival.first_sample),
              arrival.samples.begin() + (until - arrival.first_sample),
              sound.begin() + (next - start_sample));
    next = until;
  }
  if (next < end) {
    return std::nullopt;
  }
  return sound;
}

// Counts back from the end of the first held block that ends after the sample: one second's worth
// of samples before that end gives the arrival less one second. A sample at or past the newest
// block's end gives none.
std::optional<WallTime> WatchedSource::time_of(std::int64_t sample) const {
  // The block that holds the sample arrived whole at its time, its last sample then.
  for (const Arrival& arrival : arrivals_) {
    const std::int64_t end =
        arrival.first_sample + static_cast<std::int64_t>(kernels::BlockSamples);
    if (sample < end) {
      const auto before =
          std::chrono::duration<double>(static_cast<double>(end - sample) / kernels::SampleRateHz);
      return arrival.at - std::chrono::duration_cast<WallTime::duration>(before);
    }
  }
  return std::nullopt;
}

// Each caller holds mutex_, which keeps the source's own events and its detections from
// overlapping.
void WatchedSource::send(const event_outputs::Event& event) {
  events_.send(event);
}

void WatchedSource::connected(WallTime at) {
  const std::lock_guard lock(mutex_);
  send(connected_event(facts_, at));
}

void WatchedSource::gap(WallTime from, WallTime to, std::int64_t at_sample,
                        const std::string& why) {
  const std::lock_guard lock(mutex_);
  send(gap_event(facts_, from, to, at_sample, why));
}

void WatchedSource::ended(WallTime at, std::int64_t at_sample, const std::string& why) {
  const std::lock_guard lock(mutex_);
  send(ended_event(facts_, at, at_sample, why));
}

void WatchedSource::silence(WallTime at, std::int64_t from_sample) {
  const std::lock_guard lock(mutex_);
  send(silence_event(facts_, at, from_sample));
}

void WatchedSource::sound(WallTime at, std::int64_t from_sample, std::int64_t at_sample) {
  const std::lock_guard lock(mutex_);
  send(sound_event(facts_, at, from_sample, at_sample));
}

void WatchedSource::title_changed(const std::string& title) {
  const std::lock_guard lock(mutex_);
  // Sends nothing itself; events built from the facts later see the new title.
  facts_.title = title;
}

}  // namespace watch
