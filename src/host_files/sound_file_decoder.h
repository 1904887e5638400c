#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "host_files/decode_options.h"
#include "host_files/sound_stream.h"

namespace host_files {

// The card's rate, which every sound file is converted to.
inline constexpr int CardRateHz = 6144;

// A sound source (a file, standard input, a pipe, a FIFO, a file still being written, an
// http:// or https:// stream or HLS playlist) in any sound format FFmpeg decodes (WAV, FLAC,
// Ogg Vorbis, Opus, MP3, AAC, M4A, ...), at any rate and channel count, decoded as it is read
// into the card's samples: mixed down to mono, resampled to 6144 Hz with libsoxr, scaled by a
// gain (as an operator sets the input volume), unsigned 8-bit. A file already in that form comes
// back byte for byte at unit gain. Memory does not grow with the source: it holds one chunk of
// it at a time.
class SoundFileDecoder {
 public:
  // `source` "-" is standard input. A path that is not a sound file, a directory, or a rate
  // outside what a sound file holds is refused here, after the header and before any samples.
  static common::Result<SoundFileDecoder> open(const std::string& source, float gain = 1.0F);
  static common::Result<SoundFileDecoder> open(const std::string& source,
                                               const DecodeOptions& options);

  SoundFileDecoder(SoundFileDecoder&&) noexcept;
  SoundFileDecoder& operator=(SoundFileDecoder&&) noexcept;
  ~SoundFileDecoder();

  // The next samples into `samples`: all of it, fewer only where the source ends (0 after the
  // end); it waits for a live source until the span is full. A source that cannot be decoded
  // further (damaged, cut short, stalled, interrupted) is a one-line failure, after the samples
  // before it have been handed out.
  common::Result<std::size_t> read(std::span<std::uint8_t> samples);
  // The same, before the card's rounding: mono values at 6144 Hz on the scale where full scale
  // is 1 (an 8-bit sample s reads as (s - 128) / 128). A decoder is read through one of the two
  // only.
  common::Result<std::size_t> read_values(std::span<float> values);

  int file_rate_hz() const;
  // The source's length at its own rate; negative when it does not say (a pipe, a live stream).
  double duration_s() const;
  int file_channels() const;
  // True for what is not a complete regular file: standard input, a pipe, a FIFO, a network
  // stream, a followed file. Its blocks should be handed on as soon as each is whole.
  bool live() const;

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
