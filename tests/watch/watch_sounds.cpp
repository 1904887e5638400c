/*
 * Makes seeded test sounds sized in whole blocks, and turns sample offsets into seconds to compare
 * with detections.
 */
#include "watch_sounds.h"

#include "support/test_recordings.h"

namespace watch_testing {

Bytes loud_noise(std::uint32_t seed) {
  return testing_support::noise(Block, seed);
}

Bytes recording_with(const Bytes& pattern, std::int64_t blocks,
                     const std::vector<std::int64_t>& offsets, std::uint32_t seed) {
  // Blocks and offsets must not be negative: as size_t they would wrap to huge values.
  return testing_support::recording_with(pattern, static_cast<std::size_t>(blocks * Block),
                                         std::vector<std::size_t>(offsets.begin(), offsets.end()),
                                         seed);
}

double seconds_of(std::int64_t offset) {
  // Dividing as double keeps fractions of a second.
  return static_cast<double>(offset) / kernels::SampleRateHz;
}

}  // namespace watch_testing
