/*
 * Makes sound files for tests through libsndfile, and the sine samples to put in them.
 */
#include "sound_files.h"

#include <sndfile.h>

#include <cmath>
#include <numbers>

namespace host_audio_testing {

bool write_sound_file(const std::string& path, int format, int rate_hz, int channels,
                      std::span<const float> frames) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = channels;
  info.format = format;
  // Refuses a bad combination before any file is created; it also rejects a channel count below
  // one, which the division below relies on.
  if (sf_format_check(&info) == 0) {
    return false;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
  const bool written = sf_writef_float(file, frames.data(), count) == count;
  // sf_close comes first so that the file is closed after a short write too.
  return sf_close(file) == 0 && written;
}

std::vector<float> sine(double hz, double amplitude, int rate_hz, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate_hz));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    // Taken from the index, not summed up, so rounding does not build up over a long tone.
    const double t = static_cast<double>(i) / rate_hz;
    samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
  }
  return samples;
}

}  // namespace host_audio_testing
