#pragma once

#include <memory>

#include "kernels/kernel_types.h"
#include "kernels/plan_cache.h"

// The fastest exact form on this processor: a single-precision cross-correlation through the
// transform (FFTW picks the processor's vector instructions at run time), checked for exactness
// at every call, and the 64-bit form wherever the check fails or the agreement table is not the
// built one. Lets interrupts in once per call, before it starts.
namespace kernels::fast {

void compare_one_pattern(const ComparisonData& data);
void compare_two_patterns(const ComparisonData& data);
void compare_three_patterns(const ComparisonData& data);

// Plans the transform now rather than at the first comparison, with the plans kept in `cache`
// when one is given, then goes on planning patiently in the background and switches to the
// patient plan between two comparisons when it is ready (see SpectralPlan).
void prepare_fast_comparison(std::shared_ptr<spectral::PlanCache> cache);

}  // namespace kernels::fast
