/*
 * Gives the audio tests their files: a scratch directory that lives as long as its object, sound
 * files written through libsndfile, plain byte files and generated sines. The functions share no
 * state and meet through paths and sample vectors, so a test makes the directory first and passes
 * its paths to the others.
 */
#include "sound_files.h"

#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <numbers>
#include <stdexcept>

namespace host_audio_testing {

ScratchDirectory::ScratchDirectory() {
  // mkdtemp replaces the six X characters in place, so it needs this writable copy, which
  // afterwards holds the real name.
  std::string pattern = (std::filesystem::temp_directory_path() / "quorvel-audio-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) {
    throw std::runtime_error("cannot make a scratch directory");
  }
  path_ = pattern;
}

ScratchDirectory::~ScratchDirectory() {
  // The overload with an error code does not throw when a removal fails, as a destructor must not.
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

bool write_sound_file(const std::string& path, int format, int rate_hz, int channels,
                      std::span<const float> frames) {
  SF_INFO info{};
  info.samplerate = rate_hz;
  info.channels = channels;
  info.format = format;
  if (sf_format_check(&info) == 0) {
    return false;
  }
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    return false;
  }
  // libsndfile counts frames, not samples: six floats in two channels are three frames. The
  // channel count must not be zero.
  const auto count = static_cast<sf_count_t>(frames.size() / static_cast<std::size_t>(channels));
  const bool written = sf_writef_float(file, frames.data(), count) == count;
  // The close comes first in the expression so that it happens even after a short write.
  return sf_close(file) == 0 && written;
}

void write_card_wav(const std::string& path, std::span<const std::uint8_t> samples) {
  SF_INFO info{};
  info.samplerate = 6144;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_U8;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  if (file == nullptr) {
    throw std::runtime_error("cannot write " + path);
  }
  // The raw write stores the bytes as they are, without the scaling a float or integer write would
  // bring.
  sf_write_raw(file, samples.data(), static_cast<sf_count_t>(samples.size()));
  sf_close(file);
}

std::vector<std::uint8_t> read_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives an empty vector, not an error.
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

std::vector<float> sine(double hz, double amplitude, int rate_hz, double seconds) {
  std::vector<float> samples(static_cast<std::size_t>(seconds * rate_hz));
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const double t = static_cast<double>(i) / rate_hz;
    samples[i] = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * hz * t));
  }
  return samples;
}

}  // namespace host_audio_testing
