/*
 * Builds the recordings and expected positions that the occurrence tests work from. A case's flag
 * picks noise or tones, its pattern is one block long, and its offsets say where that pattern is
 * laid into a longer recording. The seeds are fixed, so a test can rebuild the same pattern and
 * compare exact sample positions.
 */
#include "placed_patterns.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "support/test_recordings.h"

namespace block_stream_testing {

Bytes loud_noise(std::uint32_t seed) {
  return testing_support::noise(Block, seed);
}

Bytes steady_tones() {
  constexpr double TonesHz[] = {330, 495, 440};
  Bytes samples(Block);
  for (std::size_t sample = 0; sample < samples.size(); ++sample) {
    // Multiplying before dividing gives index 0, 1 or 2 for the successive thirds of the block;
    // the last sample still gives 2.
    const double hz = TonesHz[sample * std::size(TonesHz) / samples.size()];
    // An amplitude of 100 about 128 keeps values within 28 to 228, so the cast to a byte can't
    // wrap.
    const double value = 100 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(sample) /
                                        kernels::SampleRateHz);
    samples[sample] = static_cast<std::uint8_t>(std::lround(128 + value));
  }
  return samples;
}

Bytes recording_with(const Bytes& pattern, std::int64_t blocks,
                     const std::vector<std::int64_t>& offsets, std::uint32_t seed) {
  // Offsets become unsigned here, so they must not be negative.
  return testing_support::recording_with(pattern, static_cast<std::size_t>(blocks * Block),
                                         std::vector<std::size_t>(offsets.begin(), offsets.end()),
                                         seed);
}

std::vector<PlacementCase> placement_cases() {
  const std::int64_t second = kernels::SampleRateHz;
  std::vector<PlacementCase> cases;
  for (const bool self_similar : {false, true}) {
    for (const unsigned threshold : {27U, 8U}) {
      cases.push_back({"once", self_similar, threshold, {4 * Block + 5'000}});
      cases.push_back({"once, at a block's first sample", self_similar, threshold, {4 * Block}});
      // Starts 4 s apart leave 1 s between the two 3 s patterns.
      cases.push_back({"twice, 4 s apart",
                       self_similar,
                       threshold,
                       {4 * Block + 100, 4 * Block + 100 + 4 * second}});
      // Back to back: each repetition is an occurrence of its own, a block apart.
      cases.push_back({"looped",
                       self_similar,
                       threshold,
                       {3 * Block + 10, 4 * Block + 10, 5 * Block + 10, 6 * Block + 10}});
    }
  }
  return cases;
}

Bytes pattern_of(const PlacementCase& placement) {
  return placement.self_similar ? steady_tones() : loud_noise(7);
}

}  // namespace block_stream_testing
