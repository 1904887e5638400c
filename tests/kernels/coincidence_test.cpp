/*
 * Holds compute_coincidence to values worked out by hand. D is the sum less the minimum and the
 * maximum; a and b are the minimum and the maximum, each times 1,689,400, divided by D and rounded
 * down. The result is half of b - a, as in (176 - 78) / 2 = 49.
 */
#include "kernels/coincidence.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kernels {
namespace {

struct CoincidenceCase {
  const char* name;
  ComparisonStats stats;
  std::uint16_t coincidence;
};

// The result must be 0 when D is 0, and also when either quotient outgrows 32 bits.
TEST(ComputeCoincidence, GivesTheKnownValues) {
  const CoincidenceCase cases[] = {
      // D = 170,569,399, a = 78, b = 176.
      {"worked example", {170'595'203, 7'946, 17'858}, 49},
      {"every alignment alike", {18432u * 9000, 9000, 9000}, 0},
      // D = 169,860,095: a = 0, b = 183.
      {"history ones, live and pattern zeros", {169'878'528, 1, 18'432}, 91},
      {"no other alignment agrees anywhere", {18'432 + 1, 1, 18'432}, 0},
      {"agreement table not built", {0, 0, 0}, 0},
      // 18,432 × 1,689,400 / 7 does not fit 32 bits.
      {"quotient beyond 32 bits", {18'432 + 3 + 7, 3, 18'432}, 0},
      {"quotient of the minimum beyond 32 bits", {18'432 + 3 + 7, 18'432, 3}, 0},
  };
  for (const CoincidenceCase& test_case : cases) {
    EXPECT_EQ(compute_coincidence(test_case.stats), test_case.coincidence) << test_case.name;
  }
}

TEST(ComputeCoincidence, KeepsOnlyTheLow16BitsOfEachQuotient) {
  // D = 1,000: b = 31,138,540, whose low 16 bits are 9,420; a = 16,894 for m = 10.
  // (9,420 - 100) + (100 - 16,894) wraps to 58,062, halved 29,031.
  const ComparisonStats stats{18'432 + 10 + 1'000, 10, 18'432};
  EXPECT_EQ(compute_coincidence(stats), 29'031);
}

}  // namespace
}  // namespace kernels
