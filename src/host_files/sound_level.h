#pragma once

#include <string>

#include "common/result.h"

namespace host_files {

// Where automatic gain puts a recording's loud samples: just short of full scale.
inline constexpr double AutoGainTarget = 0.98;
// The share of samples at or below the level that automatic gain sets: the loudest few of a
// recording (a click, a spike) may clip, the rest may not.
inline constexpr double AutoGainShare = 0.9999;

// The level that `share` of a sound file's samples do not exceed, as the decoder hands them out
// at the card's rate before rounding (full scale 1): one pass over the file, in memory that does
// not grow with it. A file of silence is level 0.
common::Result<double> sound_level(const std::string& path, double share);

// The gain in dB that brings the level of `share` to `target`; 0 for silence, which no gain
// makes louder.
double gain_db_for_level(double level, double target);

}  // namespace host_files
