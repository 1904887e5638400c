#pragma once

#include <cstddef>
#include <vector>

#include "kernels/kernel_types.h"

namespace pattern_tools {

// Where a pattern's occurrences and a background lie in coincidence, measured on the pattern's
// samples alone. A recording of the sound is taken 6 dB lower than the normalised pattern, its
// sampling instants a fraction of a sample off the pattern's, over a background: noise with the
// pattern's own spectrum (a sound like it that is not it), at a few levels under the occurrence,
// after a block of pseudo-random bits. The background alone, block after block of the same
// noise, shows what a detection threshold has to clear.

// The levels of the background under an occurrence, in dB.
inline constexpr double BackgroundLevelsDb[] = {20, 10, 6, 3};

struct OccurrenceSpread {
  double background_db = 0;  // how far under the occurrence the background lies
  unsigned lowest = 0;
  unsigned highest = 0;
};

struct CoincidenceSpread {
  // The coincidence of a block completing the recording, half a sample off, with no background.
  unsigned clean = 0;
  std::vector<OccurrenceSpread> occurrences;  // one per BackgroundLevelsDb
  // The highest coincidence of the background alone, over this many blocks.
  unsigned background_highest = 0;
  std::size_t background_blocks = 0;
};

// `code`: the pattern's code, as the comparison is given it.
CoincidenceSpread measure_coincidence_spread(const kernels::PatternSamples& samples,
                                             const kernels::EncodedSignal& code);

}  // namespace pattern_tools
