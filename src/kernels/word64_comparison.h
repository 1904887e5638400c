#pragma once

#include "kernels/kernel_types.h"

// The form built from 64-bit operations (the processor's MMX registers on the original target):
// one shared shift per alignment, then every pattern counted against the shifted history.
namespace kernels::word64 {

void compare_one_pattern(const ComparisonData& data);
void compare_two_patterns(const ComparisonData& data);
void compare_three_patterns(const ComparisonData& data);

}  // namespace kernels::word64
