#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Recordings that tests write and hand to the programs: card samples (unsigned 8-bit, 0x80 the
// zero) and the WAV files that hold them.
namespace testing_support {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint32_t CardRateHz = 6144;

// `count` samples drawn evenly from `low` to `high`, the same for the same seed: over the whole
// range, a sound the comparison finds in one place only; a step or two about 0x80, a faint
// background.
Bytes noise(std::size_t count, std::uint32_t seed, int low = 0, int high = 255);

// `count` samples of faint noise (two steps about the card's zero, from `seed`) with `sound`
// laid in from each of `offsets`.
Bytes recording_with(std::span<const std::uint8_t> sound, std::size_t count,
                     const std::vector<std::size_t>& offsets, std::uint32_t seed = 99);

// A WAV file's bytes: the RIFF header, a format chunk and a data chunk holding `data` as given
// (for 8 bits unsigned samples, for 16 bits signed little-endian ones, channels interleaved).
Bytes wav_file(std::span<const std::uint8_t> data, std::uint16_t channels = 1,
               std::uint32_t rate_hz = CardRateHz, std::uint16_t bits = 8,
               std::uint16_t format_tag = 1);

// `values` (full scale 1, clipped) as 16-bit little-endian samples, for wav_file's data.
Bytes pcm16_data(std::span<const float> values);

}  // namespace testing_support
