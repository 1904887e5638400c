#pragma once

#include <cstdint>

#include "kernels/kernel_types.h"

namespace kernels {

// How far the best alignment of a block stands out from the worst, relative to the mean of the
// others: half the distance between the two on a scale where that mean is about 91.7. Statistics
// whose other alignments sum to 0, or so little that a quotient exceeds 32 bits, give 0.
std::uint16_t compute_coincidence(const ComparisonStats& stats);

}  // namespace kernels
