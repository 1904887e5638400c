#pragma once

#include <span>
#include <string>
#include <vector>

#include "common/result.h"
#include "kernels/kernel_selection.h"

namespace scan {

// The operator's threshold at the start of every comparison run.
inline constexpr unsigned DefaultThreshold = 27;
inline constexpr unsigned HighestThreshold = 99;
inline constexpr unsigned MostJobs = 1024;

struct ScanOptions {
  unsigned threshold = DefaultThreshold;
  kernels::KernelForm kernel = kernels::KernelForm::Fast;
  unsigned jobs = 1;
  bool csv = false;
  bool show_help = false;
  std::vector<std::string> pattern_paths;  // one to three, in pattern order
  std::string recording_path;
};

// `arguments` without the program's name. `default_jobs` is what --jobs is when not given.
common::Result<ScanOptions> parse_scan_options(std::span<const char* const> arguments,
                                               unsigned default_jobs);

std::string usage_text();

}  // namespace scan
