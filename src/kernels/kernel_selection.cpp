/*
 * Looks up comparison functions and form names in one constant table, by form and pattern count or
 * by name.
 */
#include "kernels/kernel_selection.h"

#include <array>

#include "kernels/fast_comparison.h"
#include "kernels/plain_comparison.h"
#include "kernels/word64_comparison.h"

namespace kernels {

namespace {

struct FormKernels {
  KernelForm form;
  std::string_view name;
  std::array<ComparisonKernel, PatternSlots> by_pattern_count;
};

// Rows stand in the order of the KernelForm enumerators, because kernels_of uses the enum value as
// the index. Within a row, the kernel for n patterns sits at index n - 1.
constexpr std::array<FormKernels, 3> Forms{{
    {KernelForm::Plain, "plain", {plain::compare_one_pattern, nullptr, nullptr}},
    {KernelForm::Word64,
     "word64",
     {word64::compare_one_pattern, word64::compare_two_patterns, word64::compare_three_patterns}},
    {KernelForm::Fast,
     "fast",
     {fast::compare_one_pattern, fast::compare_two_patterns, fast::compare_three_patterns}},
}};
static_assert(Forms[static_cast<std::size_t>(KernelForm::Fast)].form == KernelForm::Fast);

const FormKernels& kernels_of(KernelForm form) {
  return Forms[static_cast<std::size_t>(form)];
}

}  // namespace

ComparisonKernel comparison_kernel(KernelForm form, std::size_t pattern_count) {
  // Checked before the subtraction below: a count of 0 would wrap around to a huge unsigned index.
  if (pattern_count < 1 || pattern_count > PatternSlots) {
    return nullptr;
  }
  return kernels_of(form).by_pattern_count[pattern_count - 1];
}

std::string_view kernel_form_name(KernelForm form) {
  return kernels_of(form).name;
}

// The match is exact and case-sensitive; an unknown or empty name gives nullopt.
std::optional<KernelForm> kernel_form_named(std::string_view name) {
  for (const FormKernels& kernels : Forms) {
    if (kernels.name == name) {
      return kernels.form;
    }
  }
  return std::nullopt;
}

}  // namespace kernels
