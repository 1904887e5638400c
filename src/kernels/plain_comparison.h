#pragma once

#include "kernels/kernel_types.h"

// The form that needs nothing but 16-bit integer operations: what a processor without MMX runs,
// and the reference that every other form equals.
namespace kernels::plain {

void compare_one_pattern(const ComparisonData& data);

}  // namespace kernels::plain
