#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "kernels/kernel_types.h"

namespace kernels {

// The three implementations of the comparison. Plain exists for one pattern only; the others
// for one, two and three.
enum class KernelForm { Plain, Word64, Fast };

using ComparisonKernel = void (*)(const ComparisonData&);

// The kernel of `form` for 1 to 3 patterns, or nullptr where the form has none.
ComparisonKernel comparison_kernel(KernelForm form, std::size_t pattern_count);

// "plain", "word64", "fast".
std::string_view kernel_form_name(KernelForm form);
std::optional<KernelForm> kernel_form_named(std::string_view name);

}  // namespace kernels
