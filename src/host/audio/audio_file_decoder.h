#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"

namespace host {

// The whole of a sound file (WAV, FLAC, Ogg, MP3 or anything else libsndfile reads), at any
// rate and channel count, as the card's samples: mixed down to mono, resampled to 6144 Hz,
// unsigned 8-bit. A file already in that form comes back byte for byte.
common::Result<std::vector<std::uint8_t>> decode_audio_file(const std::string& path);

}  // namespace host
