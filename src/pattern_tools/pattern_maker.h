#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "kernels/kernel_types.h"

namespace pattern_tools {

// The longest sound searched for its best window; with a start time only the part up to the
// window is read, however long the file.
inline constexpr std::size_t LongestSoundSamples = std::size_t{3600} * kernels::SampleRateHz;

// A sound file as the card's input would hear it before rounding: mono values at 6144 Hz,
// full scale 1. Reading stops once more than `most_samples` are in; the caller tells.
common::Result<std::vector<float>> decode_sound(const std::string& path, std::size_t most_samples);

struct MadePattern {
  kernels::PatternSamples samples{};
  std::size_t start_sample = 0;    // where the window starts in the sound
  std::size_t sound_samples = 0;   // the sound's length
  std::size_t padded_samples = 0;  // silence after the sound's end, where it ends too soon
  double gain_db = 0;
};

// The 3-second window at `start_sample`, or without one the window the comparison can use
// best (the pattern check's verdict first, then how much of the window is sound the smoothing
// keeps), normalised so that its level (the 99.99th percentile of |x|) is at 0.98 of full scale
// and rounded as the card rounds. A start past the sound's end is a failure.
common::Result<MadePattern> make_pattern(std::span<const float> sound,
                                         std::optional<std::size_t> start_sample);

}  // namespace pattern_tools
