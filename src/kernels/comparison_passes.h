#pragma once

#include <cstddef>
#include <cstdint>

#include "kernels/kernel_types.h"

namespace kernels {

// One pass per alignment of the pattern against the stream of history and live code.
inline constexpr std::size_t ComparisonPasses = BlockSamples;

// The shifting forms let interrupts in after this many passes.
inline constexpr std::size_t SafePointPasses = 512;

inline void start_statistics(ComparisonStats& stats) {
  stats.sum = 0;
  stats.min = 0xFFFF;
  stats.max = 0;
}

// Equal counts move the minimum to the later alignment; only the values are kept, so it is the
// same thing, but it is the rule every form follows.
inline void add_agreement_count(ComparisonStats& stats, std::uint16_t agreement_count) {
  if (agreement_count <= stats.min) {
    stats.min = agreement_count;
  }
  if (agreement_count > stats.max) {
    stats.max = agreement_count;
  }
  stats.sum += agreement_count;
}

}  // namespace kernels
