#include "kernels/coincidence.h"

#include <algorithm>
#include <limits>

namespace kernels {

namespace {

// The mean of the 18,430 alignments other than the extremes maps to 1,689,400 / 18,430 ≈ 91.7.
constexpr std::uint64_t CoincidenceScale = 1689400;
constexpr std::uint16_t CoincidenceOffset = 100;

}  // namespace

std::uint16_t compute_coincidence(const ComparisonStats& stats) {
  const std::uint32_t others = stats.sum - stats.max - stats.min;
  const std::uint64_t worst_scaled = std::uint64_t{stats.min} * CoincidenceScale;
  const std::uint64_t best_scaled = std::uint64_t{stats.max} * CoincidenceScale;
  // Only a block in which almost no alignment agreed anywhere comes near these: there is no
  // coincidence to report then.
  if (others == 0 ||
      std::max(worst_scaled, best_scaled) / others > std::numeric_limits<std::uint32_t>::max()) {
    return 0;
  }
  const auto worst = static_cast<std::uint16_t>(worst_scaled / others);
  const auto best = static_cast<std::uint16_t>(best_scaled / others);
  const auto difference =
      static_cast<std::uint16_t>((best - CoincidenceOffset) + (CoincidenceOffset - worst));
  return static_cast<std::uint16_t>(difference >> 1);
}

}  // namespace kernels
