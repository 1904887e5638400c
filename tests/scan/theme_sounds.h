#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/test_recordings.h"

// Real sounds for the scanner's tests: Debian's sound-theme-freedesktop, decoded as the card's
// input hears it (mono, 6144 Hz) before the card's rounding, full scale 1.
namespace scan_testing {

using testing_support::Bytes;
using Sound = std::vector<float>;

// Where the package puts the theme's sounds.
inline constexpr const char* ThemeDirectory = "/usr/share/sounds/freedesktop/stereo";

// The theme's sounds by name ("bell" for bell.oga), every one not in `left_out`, in the order of
// their names; empty when the package is not installed.
std::vector<Sound> theme_sounds(const std::vector<std::string>& left_out = {});
Sound theme_sound(const std::string& name);

// A pattern file's samples: the sound over and over until 3 seconds are full, its peak at 0.9
// of full scale, rounded as the card rounds.
Bytes looped_pattern(const Sound& sound);

// `samples` of the sounds at random levels (0.3 to 1) between gaps of low noise 0.5 to 8 s
// long, as scripts/bench-scan builds its recordings, peak at 0.9 of full scale, rounded as the
// card rounds.
Bytes theme_background(const std::vector<Sound>& sounds, std::size_t samples, std::uint32_t seed);

}  // namespace scan_testing
