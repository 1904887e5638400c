#include "kernels/fast_comparison.h"

#include <cstddef>
#include <memory>
#include <utility>

#include "kernels/agreement_table.h"
#include "kernels/spectral_correlation.h"
#include "kernels/spectral_plan.h"
#include "kernels/word64_comparison.h"

namespace kernels::fast {

namespace {

using ExactComparison = void (*)(const ComparisonData&);

void compare_patterns(const ComparisonData& data, std::size_t pattern_count,
                      ExactComparison exact_comparison) {
  data.safe_point();
  // The correlation counts true agreements; a table that is not the built one (all zeros before
  // a comparison starts) counts something else, which only the shifting form reproduces.
  if (data.agreement_table != built_agreement_table() ||
      !spectral::correlate_patterns(data, pattern_count)) {
    exact_comparison(data);
    return;
  }
  data.history_code = data.live_code;
}

}  // namespace

void compare_one_pattern(const ComparisonData& data) {
  compare_patterns(data, 1, word64::compare_one_pattern);
}

void compare_two_patterns(const ComparisonData& data) {
  compare_patterns(data, 2, word64::compare_two_patterns);
}

void compare_three_patterns(const ComparisonData& data) {
  compare_patterns(data, 3, word64::compare_three_patterns);
}

void prepare_fast_comparison(std::shared_ptr<spectral::PlanCache> cache) {
  spectral::SpectralPlan::instance(cache.get()).plan_patiently(std::move(cache));
}

}  // namespace kernels::fast
