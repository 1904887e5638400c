#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace host_audio_testing {

// Writes interleaved frames through libsndfile in `format` (SF_FORMAT_…); false when libsndfile
// cannot write that format.
bool write_sound_file(const std::string& path, int format, int rate_hz, int channels,
                      std::span<const float> frames);
// `seconds` of a sine at `hz` and `amplitude` (of full scale) at `rate_hz`.
std::vector<float> sine(double hz, double amplitude, int rate_hz, double seconds);

}  // namespace host_audio_testing
