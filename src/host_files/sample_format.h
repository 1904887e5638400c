#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>

namespace host_files {

// The card's samples: unsigned 8-bit, 0x80 the silent middle.
inline constexpr std::uint8_t SilenceSample = 0x80;

// A sample in -1 .. +1 (libsndfile's scale: an 8-bit sample s reads as (s - 128) / 128) to the
// card's format, rounded to the nearest step and clipped. A float file may hold anything: what
// is not a number is silence.
inline std::uint8_t to_card_sample(float value) {
  if (std::isnan(value)) {
    return SilenceSample;
  }
  const long step = std::lround(std::clamp(value, -2.0F, 2.0F) * 128.0F) + 128;
  return static_cast<std::uint8_t>(std::clamp(step, 0L, 255L));
}

// The same for many samples at once, four at a time where the processor has SSE2 (which the
// library's call per sample made the reader's largest cost): `out` as long as `values`.
void to_card_samples(std::span<const float> values, std::span<std::uint8_t> out);

}  // namespace host_files
