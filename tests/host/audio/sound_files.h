#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace host_audio_testing {

// A directory of its own for one test, removed afterwards.
class ScratchDirectory {
 public:
  ScratchDirectory();
  ~ScratchDirectory();
  ScratchDirectory(const ScratchDirectory&) = delete;
  ScratchDirectory& operator=(const ScratchDirectory&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

// Writes interleaved frames through libsndfile in `format` (SF_FORMAT_…); false when libsndfile
// cannot write that format.
bool write_sound_file(const std::string& path, int format, int rate_hz, int channels,
                      std::span<const float> frames);
// An unsigned 8-bit mono WAV at the card's rate holding exactly `samples`.
void write_card_wav(const std::string& path, std::span<const std::uint8_t> samples);

std::vector<std::uint8_t> read_bytes(const std::string& path);
void write_bytes(const std::string& path, std::span<const std::uint8_t> bytes);

// `seconds` of a sine at `hz` and `amplitude` (of full scale) at `rate_hz`.
std::vector<float> sine(double hz, double amplitude, int rate_hz, double seconds);

}  // namespace host_audio_testing
