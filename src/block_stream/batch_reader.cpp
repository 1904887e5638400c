/*
 * Fills batches on a reading thread and trades them with the comparing thread through next(). The
 * reading thread opens one recording after another, adds a start note, appends blocks until the
 * sound ends or fails, and closes with an end note. The batch being filled and the flags that tell
 * when it may be taken are shared under lock_, and changed_ signals their changes both ways.
 * Decoding itself runs without the lock, so a slow source does not hold up next().
 */
#include "block_stream/batch_reader.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <string>

#include "host_files/sound_level.h"
#include "kernels/kernel_types.h"

namespace block_stream {

namespace {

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
      return level.failure();
    }
    // The gain in decibels becomes an amplitude factor below: 20 dB multiplies the samples by 10,
    // and 0 dB leaves them at 1.
    gain_db = host_files::gain_db_for_level(*level, host_files::AutoGainTarget);
  }
  return host_files::SoundFileDecoder::open(path,
                                            static_cast<float>(std::pow(10.0, gain_db / 20.0)));
}

// What is not a complete regular file delivers its sound as it comes: standard input, a pipe, a
// FIFO, a device.
bool is_live(const std::string& path) {
  // A path whose status cannot be read counts as live too, so the note of its failure to open is
  // handed on at once.
  struct stat status {};
  return path == "-" || ::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode);
}

// Thrown on the reading thread to leave it when the reader is destroyed.
struct Stopped {};

}  // namespace

// thread_ is the last member, so all that read_all uses is constructed before the thread starts.
BatchReader::BatchReader(const std::vector<RecordingEntry>& recordings,
                         const StreamSettings& settings)
    : recordings_(recordings),
      settings_(settings),
      scratch_(kernels::BlockSamples),
      thread_([this] { read_all(); }) {}

// The lock is released at the end of this body, and only then does the destruction of thread_ join
// the thread. Being declared last, it goes first, while the mutex and the condition it uses still
// exist.
BatchReader::~BatchReader() {
  const std::lock_guard lock(lock_);
  stopping_ = true;
  changed_.notify_all();
}

Batch BatchReader::next(Batch spent) {
  // The samples are not cleared: their size stays, and read_block overwrites them block by block.
  spent.blocks.clear();
  spent.notes.clear();
  spent.last = false;
  std::unique_lock lock(lock_);
  changed_.wait(lock, [&] {
    return filling_.blocks.size() == settings_.batch_blocks || urgent_ || filling_.last;
  });
  // A failure takes precedence over blocks still waiting in filling_. The wait above ends for it
  // because read_all sets `last` after storing it.
  if (failure_) {
    std::rethrow_exception(failure_);
  }
  Batch batch = std::exchange(filling_, std::move(spent));
  // The batch now being filled is empty again, and the reading thread may be waiting for that
  // room.
  urgent_ = false;
  changed_.notify_all();
  return batch;
}

void BatchReader::read_all() {
  try {
    while (open_next()) {
      while (decoder_) {
        read_block();
      }
    }
  } catch (const Stopped&) {
    // Only the destructor causes this exit, so no caller is left waiting for a last batch.
    return;
  } catch (...) {
    // Unwinding has already released any lock read_block held, so taking it here cannot deadlock.
    const std::lock_guard lock(lock_);
    failure_ = std::current_exception();
  }
  const std::lock_guard lock(lock_);
  filling_.last = true;
  changed_.notify_all();
}

// Returns with the lock held, whether the caller passed it locked, as read_block does, or
// deferred, as open_next does. The position is the number of blocks already in the batch, so a
// note at 3 belongs before the fourth block.
void BatchReader::add_note(std::variant<SourceStart, SourceEnd> note,
                           std::unique_lock<std::mutex>& lock) {
  if (!lock.owns_lock()) {
    lock.lock();
  }
  filling_.notes.push_back({filling_.blocks.size(), std::move(note)});
  urgent_ = urgent_ || live_;
  changed_.notify_all();
}

bool BatchReader::open_next() {
  while (next_recording_ < recordings_.size()) {
    const std::size_t recording = next_recording_++;
    if (settings_.skip && settings_.skip(recording)) {
      continue;
    }
    const std::string& path = recordings_[recording].path;
    // Set before opening, since add_note uses it for a failed open as well.
    live_ = is_live(path);
    double gain_db = settings_.gain.db;
    auto opened = open_at_gain(path, settings_.gain, gain_db);
    // Deferred so that opening, which may read a whole file for its level, runs without the lock.
    std::unique_lock<std::mutex> lock(lock_, std::defer_lock);
    if (!opened) {
      SourceEnd end;
      end.source = recording;
      end.not_sound = recordings_[recording].found_in_directory;
      end.reading = opened.failure();
      add_note(std::move(end), lock);
      continue;
    }
    decoder_.emplace(std::move(*opened));
    recording_ = recording;
    blocks_ = 0;
    SourceStart start;
    start.source = recording;
    start.duration_s = decoder_->duration_s();
    if (settings_.gain.mode != GainSetting::Mode::Off) {
      start.gain_db = gain_db;
    }
    start.live = live_;
    add_note(start, lock);
    return true;
  }
  return false;
}

void BatchReader::read_block() {
  std::unique_lock lock(lock_);
  changed_.wait(lock, [&] { return filling_.blocks.size() < settings_.batch_blocks || stopping_; });
  if (stopping_) {
    throw Stopped{};
  }
  // Reserved whole and filled a block at a time, so that a short recording does not touch the
  // pages of a whole batch; a batch handed back keeps its storage.
  filling_.samples.reserve(settings_.batch_blocks * kernels::BlockSamples);
  const std::size_t position = filling_.blocks.size();
  // Grows only: a batch handed back may already be large enough.
  if (filling_.samples.size() < (position + 1) * kernels::BlockSamples) {
    filling_.samples.resize((position + 1) * kernels::BlockSamples);
  }
  // In place unless the batch may be taken while the block is read.
  const bool aside = urgent_;
  const std::span<std::uint8_t> slot =
      aside ? std::span(scratch_)
            : std::span(filling_.samples)
                  .subspan(position * kernels::BlockSamples, kernels::BlockSamples);
  lock.unlock();

  std::size_t filled = 0;
  common::Result<void> reading;
  // A read may deliver less than asked, so it is repeated until the block is full, the sound ends
  // with 0 samples, or it fails.
  while (filled < slot.size()) {
    auto read = decoder_->read(slot.subspan(filled));
    if (!read) {
      reading = read.failure();
      break;
    }
    if (*read == 0) {
      break;
    }
    filled += *read;
  }
  SourceEnd end;
  end.source = recording_;
  bool whole = filled == slot.size();
  // Only a sound that ended cleanly is padded: with 10,000 samples left, 8,432 of silence complete
  // the block. After a failure, or without padding, they are reported in samples_left. A sound of
  // exactly whole blocks ends here with 0 filled and adds no block.
  if (!whole && filled > 0 && settings_.pad_last_block && reading) {
    std::fill(slot.begin() + static_cast<std::ptrdiff_t>(filled), slot.end(),
              kernels::SilenceSample);
    whole = true;
    end.padded = true;
  } else if (!whole) {
    end.samples_left = filled;
  }
  const bool ended = !whole || !reading || end.padded;

  lock.lock();
  if (whole) {
    if (aside) {
      // The place is worked out anew because next() may have taken the batch during the read; a
      // block meant for position 2 may now be the first.
      const std::size_t at = filling_.blocks.size() * kernels::BlockSamples;
      if (filling_.samples.size() < at + kernels::BlockSamples) {
        filling_.samples.resize(at + kernels::BlockSamples);
      }
      std::memcpy(filling_.samples.data() + at, slot.data(), slot.size());
    }
    filling_.blocks.push_back({recording_, ++blocks_});
    urgent_ = urgent_ || live_;
    changed_.notify_all();
  }
  if (!ended) {
    return;
  }
  end.reading = std::move(reading);
  end.blocks = blocks_;
  // Comes after the last block is appended, so that the note's position lies behind it.
  add_note(std::move(end), lock);
  // An empty decoder_ ends the inner loop of read_all, which then opens the next recording.
  decoder_.reset();
}

}  // namespace block_stream
