#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace host_files {

// The card's rate, which every sound file is converted to.
inline constexpr int CardRateHz = 6144;
// Rates a sound file plausibly holds; anything else is a damaged or hostile header, and
// resampling from it would take unbounded time or memory.
inline constexpr int LowestFileRateHz = 1'000;
inline constexpr int HighestFileRateHz = 768'000;

// A sound file (WAV, FLAC, Ogg, Opus, MP3 or anything else libsndfile reads), at any rate and
// channel count, decoded as it is read into the card's samples: mixed down to mono, resampled
// to 6144 Hz, scaled by a gain (as an operator sets the input volume), unsigned 8-bit. A file
// already in that form comes back byte for byte at unit gain. Memory does not grow with the
// file: it holds one chunk of the file at a time.
class SoundFileDecoder {
 public:
  // `path` "-" is standard input. A path that is not a sound file, a directory, or a rate
  // outside what a sound file holds is refused here, after the header and before any samples.
  static common::Result<SoundFileDecoder> open(const std::string& path, float gain = 1.0F);

  SoundFileDecoder(SoundFileDecoder&&) noexcept;
  SoundFileDecoder& operator=(SoundFileDecoder&&) noexcept;
  ~SoundFileDecoder();

  // The next samples into `samples`: all of it, fewer only where the file ends (0 after the
  // end). A file that cannot be decoded further is a one-line failure.
  common::Result<std::size_t> read(std::span<std::uint8_t> samples);
  // The same, before the card's rounding: mono values at 6144 Hz on libsndfile's scale, where
  // full scale is 1. A decoder is read through one of the two only.
  common::Result<std::size_t> read_values(std::span<float> values);

  int file_rate_hz() const;
  // The file's length at its own rate; negative when its header does not say (a pipe).
  double duration_s() const;
  int file_channels() const;

 private:
  struct State;
  explicit SoundFileDecoder(std::unique_ptr<State> state);
  template <class Out>
  common::Result<std::size_t> read_into(std::span<Out> out);
  std::unique_ptr<State> state_;
};

// The whole of a sound file at once, for files known to be small.
common::Result<std::vector<std::uint8_t>> decode_audio_file(const std::string& path,
                                                            float gain = 1.0F);

}  // namespace host_files
