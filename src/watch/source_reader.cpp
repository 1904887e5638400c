/*
 * Reads one source on its own thread and hands whole blocks, gaps, silence and the end to the
 * sink. run opens the source, lets read_connection fill and deliver blocks until the sound stops,
 * then decides whether to end or open it again. The sample position counts on across connections,
 * so the sink sees one time line. Only the stop and finished flags are shared with other threads;
 * the rest belongs to the reader's thread once it has started.
 */
#include "watch/source_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "host_files/fifo_following.h"
#include "host_files/sound_file_decoder.h"
#include "kernels/kernel_types.h"

namespace watch {

namespace {

// The card's noise floor: a silent input still wavers by a step.
constexpr int SilenceSteps = 2;

WallTime now() {
  return std::chrono::system_clock::now();
}

bool is_fifo(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISFIFO(status.st_mode);
}

// Part seconds are cut off: 1500 ms reads "1 second".
std::string seconds_words(std::chrono::milliseconds delay) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(delay).count();
  return std::to_string(seconds) + (seconds == 1 ? " second" : " seconds");
}

}  // namespace

// One sample outside the range makes the block sound; an empty span counts as silent.
bool silent_block(std::span<const std::uint8_t> samples) {
  return std::all_of(samples.begin(), samples.end(), [](std::uint8_t sample) {
    return std::abs(static_cast<int>(sample) - kernels::SilenceSample) <= SilenceSteps;
  });
}

// The thread starts within the initialisers, so the sink may be called before the constructor
// returns. The sink is held by reference and must outlive the reader.
SourceReader::SourceReader(SourceConfig source, ReaderSettings settings, SourceSink& sink)
    : source_(std::move(source)),
      settings_(settings),
      sink_(sink),
      block_(kernels::BlockSamples),
      thread_([this] { run(); }) {}

// Joins the reader's thread, so it must not run on that thread, from inside a sink call.
SourceReader::~SourceReader() {
  stop();
  thread_.join();
}

void SourceReader::stop() {
  {
    // The flag is atomic, yet set under the lock: otherwise it could change between wait's test
    // and its sleep, the notification would be missed and the whole delay slept out.
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  woken_.notify_all();
}

// The predicate is tested before sleeping and after each wake-up, so a stop asked for earlier
// returns at once and a spurious wake-up does not end the wait.
bool SourceReader::wait(std::chrono::milliseconds delay) {
  std::unique_lock lock(mutex_);
  return !woken_.wait_for(lock, delay, [this] { return stopping_.load(); });
}

void SourceReader::run() {
  const bool fifo = source_.kind == SourceKind::Path && is_fifo(source_.location);
  // Regular files and standard input are not opened again: their first end or failure is final.
  const bool reopens =
      source_.kind == SourceKind::Network || source_.kind == SourceKind::Device || fifo;
  // A FIFO's writers one after another are one stream of bytes.
  const auto fifo_following = fifo ? std::make_shared<host_files::FifoFollowing>() : nullptr;
  std::chrono::milliseconds retry = settings_.first_retry;
  int failed_attempts = 0;
  std::optional<WallTime> lost_at;  // when the sound stopped, while it is away
  std::string lost_why;
  std::string last_open_failure;
  std::string end_why;
  int connections = 0;
  while (!stopping()) {
    host_files::DecodeOptions options;
    // Decibels to an amplitude factor: 20 dB gives 10, 0 dB gives 1.
    options.gain = source_.gain.mode == block_stream::GainSetting::Mode::Fixed
                       ? static_cast<float>(std::pow(10.0, source_.gain.db / 20.0))
                       : 1.0F;
    options.interrupted = [this] { return stopping(); };
    options.writer_wait = std::nullopt;  // a watched FIFO waits for its writer as long as it runs
    options.stall_timeout = settings_.stall_timeout;
    options.follow = source_.follow;
    options.fifo_following = fifo_following;
    options.title_changed = [this](const std::string& title) { sink_.title_changed(title); };
    auto opened = host_files::SoundFileDecoder::open(source_.location, options);
    // Tested before the result, so that an opening broken off by the stop is not logged as a
    // failure.
    if (stopping()) {
      break;
    }
    if (!opened) {
      ++failed_attempts;
      // With 3 attempts allowed the fourth failure in a row gives up; with 0 the first does, and a
      // negative number never does.
      if (!reopens ||
          (settings_.reconnect_attempts >= 0 && failed_attempts > settings_.reconnect_attempts)) {
        end_why = opened.error();
        sink_.log(source_.name + ": " + opened.error() + "; giving up");
        break;
      }
      // Told once until something changes: a service often starts before its streams.
      if (opened.error() != last_open_failure) {
        sink_.log(source_.name + ": " + opened.error() + "; trying again in " +
                  seconds_words(retry) + ", and on with back-off");
        last_open_failure = opened.error();
      }
      if (!wait(retry)) {
        break;
      }
      // With the default settings the waits are 1, 2, 4, 8, 16, 32 and then 60 seconds.
      retry = std::min(retry * 2, settings_.longest_retry);
      continue;
    }
    last_open_failure.clear();
    // A gap is told only once the source is back, when its end is known; a source that never
    // returns gets just the end.
    if (lost_at) {
      sink_.gap(*lost_at, now(), position_, lost_why);
      lost_at.reset();
    }
    sink_.connected(now());
    bool delivered = false;
    // A FIFO's next writer goes on with its stream, in the block the last one left unfinished:
    // an occurrence across the two is one.
    const std::string why = read_connection(*opened, fifo && connections > 0, delivered);
    ++connections;
    // Between a FIFO's writers the blocks are settled but open occurrences stay open. A stop
    // completes them for a FIFO too.
    sink_.settle(why.empty() || !fifo);
    if (why.empty()) {
      break;  // stopped
    }
    // Opening alone does not reset the back-off: a source that connects but never fills a block
    // keeps using up its attempts.
    if (delivered) {
      failed_attempts = 0;
      retry = settings_.first_retry;
    }
    if (!reopens) {
      end_why = why;
      break;
    }
    ++failed_attempts;
    if (settings_.reconnect_attempts >= 0 && failed_attempts > settings_.reconnect_attempts) {
      end_why = why;
      sink_.log(source_.name + ": " + why + "; giving up");
      break;
    }
    lost_at = now();
    lost_why = why;
    // A run of silence does not reach across the loss; after it the count begins anew.
    silent_since_ = -1;
    silence_told_ = false;
    sink_.log(source_.name + ": " + why + "; opening it again" +
              (source_.kind == SourceKind::Network ? " in " + seconds_words(retry) : ""));
    // Other sources are opened again at once; if that fails, the wait after a failed opening slows
    // them down.
    if (source_.kind == SourceKind::Network) {
      if (!wait(retry)) {
        break;
      }
      retry = std::min(retry * 2, settings_.longest_retry);
    }
  }
  sink_.settle(true);
  sink_.ended(now(), position_, end_why.empty() ? "stopped" : end_why);
  // Set last, so whoever sees the reader finished knows that it makes no more sink calls.
  finished_ = true;
}

// `delivered` is set once a block is handed on and never cleared here, so the caller must pass it
// in as false.
std::string SourceReader::read_connection(host_files::SoundFileDecoder& decoder, bool continued,
                                          bool& delivered) {
  bool first = !continued;
  if (!continued) {
    filled_ = 0;  // what came before the source was lost is not joined to what comes now
  }
  while (!stopping()) {
    std::string failure;
    while (filled_ < block_.size()) {
      auto read = decoder.read(std::span(block_).subspan(filled_));
      if (!read) {
        failure = read.error();
        break;
      }
      // Nothing read without an error is the end of the sound; `failure` stays empty and the
      // reason is worded below.
      if (*read == 0) {
        break;
      }
      filled_ += *read;
      position_ += static_cast<std::int64_t>(*read);
    }
    if (filled_ < block_.size()) {
      // Only an unfinished block is left at a stop; one made whole as the stop came is told.
      if (stopping()) {
        return {};
      }
      if (!failure.empty()) {
        return failure;
      }
      // The samples of the unfinished block stay in `block_` and in the position. A FIFO's next
      // writer fills up the rest; for other sources they are never handed on.
      return source_.kind == SourceKind::Network ? "the stream ended"
             : is_fifo(source_.location)         ? "the FIFO's writer closed it"
                                                 : "the end of the sound";
    }
    // The position is already past this block: after three blocks of 18432 samples it is 55296,
    // and the third began at 36864.
    const std::int64_t first_sample = position_ - static_cast<std::int64_t>(block_.size());
    sink_.block_read(block_, first_sample, first, now());
    check_silence(block_, first_sample);
    filled_ = 0;
    first = false;
    delivered = true;
  }
  return {};
}

// Works in whole blocks: a run begins at the first sample of its first silent block, and silence
// is told at the end of the block that reaches the limit.
void SourceReader::check_silence(std::span<const std::uint8_t> samples, std::int64_t first_sample) {
  if (source_.silence_s <= 0) {
    return;
  }
  if (!silent_block(samples)) {
    // Sound is told only after silence was, so a pause shorter than the limit passes without
    // either.
    if (silence_told_) {
      sink_.sound(now(), silent_since_, first_sample);
    }
    silent_since_ = -1;
    silence_told_ = false;
    return;
  }
  if (silent_since_ < 0) {
    silent_since_ = first_sample;
  }
  const std::int64_t silent_samples =
      first_sample + static_cast<std::int64_t>(samples.size()) - silent_since_;
  if (!silence_told_ &&
      static_cast<double>(silent_samples) >= source_.silence_s * kernels::SampleRateHz) {
    sink_.silence(now(), silent_since_);
    silence_told_ = true;
  }
}

}  // namespace watch
