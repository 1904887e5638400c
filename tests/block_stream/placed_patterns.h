#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "kernels/kernel_types.h"

// Patterns laid into quiet recordings at known places, for the tests of how compared blocks
// become occurrences (the block engine's grouping, the scan's events, the watch's tracker).
namespace block_stream_testing {

using Bytes = std::vector<std::uint8_t>;
constexpr std::int64_t Block = kernels::BlockSamples;

// A pattern the comparison takes well: 3 seconds of loud noise from `seed`.
Bytes loud_noise(std::uint32_t seed);
// A pattern of a few steady tones, one after the other: it agrees with itself shifted by whole
// periods of each tone, so that a block beside an occurrence sees it well at other starts.
Bytes steady_tones();
// `blocks` blocks of faint noise (a step or two about the card's zero) with `pattern` laid in
// at each of `offsets`.
Bytes recording_with(const Bytes& pattern, std::int64_t blocks,
                     const std::vector<std::int64_t>& offsets, std::uint32_t seed = 99);

// How a pattern is laid into a recording, and where each of its occurrences starts.
struct PlacementCase {
  const char* name;
  bool self_similar;  // the steady tones, else loud noise
  unsigned threshold;
  std::vector<std::int64_t> offsets;
};
// Each pattern once, twice 4 s apart and looped (back to back), at the default threshold and at
// one low enough that the blocks beside an occurrence detect it too.
std::vector<PlacementCase> placement_cases();
constexpr std::int64_t PlacementBlocks = 12;  // the length of every case's recording
Bytes pattern_of(const PlacementCase& placement);

}  // namespace block_stream_testing
