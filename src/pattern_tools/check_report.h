#pragma once

#include <string>

#include "kernels/kernel_types.h"
#include "pattern_tools/pattern_check.h"
#include "plots/pattern_plot.h"

namespace pattern_tools {

// The check as the operator reads it: the verdict, then each finding's measurement and its
// line of advice.
std::string check_report(const std::string& name, const PatternFindings& findings);

// What the pattern picture shows of a checked pattern.
plots::PatternPicture pattern_picture(const std::string& name,
                                      const kernels::PatternSamples& samples,
                                      const PatternFindings& findings);

}  // namespace pattern_tools
