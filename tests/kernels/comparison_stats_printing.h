#pragma once

#include <ostream>

#include "kernels/kernel_types.h"

namespace kernels {

// How a test's failure shows a record of statistics.
inline void PrintTo(const ComparisonStats& stats, std::ostream* out) {
  *out << "{sum " << stats.sum << ", min " << stats.min << ", max " << stats.max << "}";
}

}  // namespace kernels
