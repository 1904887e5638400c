#pragma once

#include <memory>
#include <span>
#include <string>

#include "common/result.h"
#include "host_files/decode_options.h"

namespace host_files {

// Rates a sound source plausibly holds; anything else is a damaged or hostile header, and
// resampling from it would take unbounded time or memory.
inline constexpr int LowestFileRateHz = 1'000;
inline constexpr int HighestFileRateHz = 768'000;

// One sound source as libavformat opens it and libavcodec decodes it: its best sound stream,
// frame by frame, mixed down to mono at the source's own rate, with the encoder's delay and
// padding removed wherever the source states them (an MP3's LAME header, an MP4's edit list,
// Opus's pre-skip). A path or "-" is read through a DescriptorInput; an http:// or https:// URL
// through libavformat's own protocols (TLS verified, ICY titles asked for, HLS playlists
// followed), which may open nothing but more of the same. Only sound containers are read.
//
// A source that ends short of what its header announces, or inside its last packet, is cut
// short: the frames before the cut come out, then a failure that says so, whatever the format.
class SoundStream {
 public:
  static common::Result<std::unique_ptr<SoundStream>> open(const std::string& source,
                                                           const DecodeOptions& options);
  SoundStream(const SoundStream&) = delete;
  SoundStream& operator=(const SoundStream&) = delete;
  ~SoundStream();

  // The next decoded values, mono at `rate_hz` (which a stream may change); `mono` empty at the
  // end. A failure is one line, and comes again at every call after it.
  struct Chunk {
    std::span<const float> mono;
    int rate_hz = 0;
  };
  common::Result<Chunk> next();

  // The source as messages name it: its path, "standard input", or its URL without a password.
  const std::string& name() const;
  int rate_hz() const;
  int channels() const;
  // The length the source states; negative when it states none (a pipe, a live stream).
  double duration_s() const;
  bool live() const;

 private:
  struct State;
  explicit SoundStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Whether a source names a network stream rather than a path.
bool is_network_source(const std::string& source);

}  // namespace host_files
