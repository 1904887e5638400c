/*
 * Decodes a sound file straight into the caller's buffer. A decoder read that leaves the buffer
 * short is taken as the end of the file: a looped file then moves into a memory buffer that serves
 * all later reads, or is opened again if it outgrew the limit. With neither decoder nor memory
 * copy left, the buffer is filled with silence.
 */
#include "host/audio/sound_file_input.h"

#include <algorithm>

#include "host_files/sample_format.h"

namespace host {

common::Result<std::shared_ptr<SoundFileInput>> SoundFileInput::open(const std::string& path,
                                                                     bool loop) {
  auto decoder = host_files::SoundFileDecoder::open(path);
  if (!decoder) {
    return decoder.failure();
  }
  return std::shared_ptr<SoundFileInput>(new SoundFileInput(path, std::move(*decoder), loop));
}

std::size_t SoundFileInput::read(std::span<std::uint8_t> samples) {
  if (from_memory_) {
    return from_memory_->read(samples);
  }
  std::size_t filled = 0;
  // Local to one call: a read of nothing proves the file empty only after a reopening here, since
  // the previous call may have stopped exactly at the end.
  bool started_again = false;
  while (filled < samples.size() && decoder_) {
    auto read = decoder_->read(samples.subspan(filled));
    if (!read) {
      decoder_.reset();
      break;
    }
    // Tested before adding, so held_ never passes 1048576 samples. The swap gives the memory back,
    // which clear() would not.
    if (holding_ && held_.size() + *read > HeldSamplesMost) {
      holding_ = false;
      std::vector<std::uint8_t>().swap(held_);
    }
    if (holding_) {
      const auto got = samples.subspan(filled, *read);
      held_.insert(held_.end(), got.begin(), got.end());
    }
    filled += *read;
    if (filled == samples.size()) {
      break;
    }
    if (loop_ && holding_) {
      // The whole file is held: round and round from memory from here on.
      decoder_.reset();
      if (held_.empty()) {
        break;
      }
      from_memory_ = std::make_unique<SampleBufferInput>(
          std::make_shared<const std::vector<std::uint8_t>>(std::move(held_)), true);
      filled += from_memory_->read(samples.subspan(filled));
      break;
    }
    // Started again and found nothing: the file is empty, so silence from here on.
    if (!loop_ || (started_again && *read == 0)) {
      decoder_.reset();
      break;
    }
    auto reopened = host_files::SoundFileDecoder::open(path_);
    if (!reopened) {
      decoder_.reset();
      break;
    }
    decoder_ = std::move(*reopened);
    started_again = true;
  }
  std::fill(samples.begin() + static_cast<std::ptrdiff_t>(filled), samples.end(),
            host_files::SilenceSample);
  return samples.size();
}

}  // namespace host
