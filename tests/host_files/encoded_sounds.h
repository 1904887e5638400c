#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host_files/decode_options.h"

namespace host_files_testing {

// Where each burst of a test sound starts, and how long it is: 440 Hz at half of full scale,
// silence between.
inline constexpr double BurstSeconds = 0.4;

// A 16-bit WAV of `seconds` of silence with a burst at each of `starts_s`.
void write_bursts(const std::string& path, int rate_hz, int channels, double seconds,
                  const std::vector<double>& starts_s);

// `input` encoded by ffmpeg with `codec` (its output options) into `output`; false when ffmpeg
// fails or is missing.
bool encode(const std::string& input, const std::vector<std::string>& codec,
            const std::string& output);

// A source read to its end through SoundFileDecoder::read_values: the values, and the failure
// that ended them (empty when it simply ended).
struct Decoded {
  bool opened = false;
  std::string failure;
  std::vector<float> values;
  bool live = false;
  double duration_s = 0;
};
Decoded decode_all(const std::string& source, const host_files::DecodeOptions& options = {});
// The same for `bytes` fed into standard input through a pipe by a thread of its own.
Decoded decode_through_pipe(std::span<const std::uint8_t> bytes,
                            const host_files::DecodeOptions& options = {});

// The card sample at which each burst begins: the first value above a tenth of full scale after
// at least a tenth of a second below it.
std::vector<long> burst_onsets(std::span<const float> values);

}  // namespace host_files_testing
