#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "block_stream/detection_options.h"
#include "common/result.h"
#include "kernels/kernel_selection.h"

namespace scan {

inline constexpr unsigned MostJobs = 1024;
// What --calibrate aims at: one false detection per 100 hours of background.
inline constexpr double DefaultTargetPerHour = 0.01;

struct ScanOptions {
  // Each pattern's threshold: --threshold's one value for all, or its list in pattern order;
  // once the patterns are listed (main), one per pattern.
  std::vector<unsigned> thresholds = {block_stream::DefaultThreshold};
  std::string thresholds_path;  // --thresholds: each pattern's by name, as --calibrate writes them
  kernels::KernelForm kernel = kernels::KernelForm::Fast;
  unsigned jobs = 1;
  bool csv = false;
  bool show_help = false;
  bool show_version = false;
  // --make-plans: plan the transforms patiently, keep the plans in this directory (empty: the
  // user's cache) and do nothing else.
  std::optional<std::string> make_plans_directory;
  bool quiet = false;
  // A last partial block is compared after silence fills it; by default, as in a live run, it
  // is not compared at all.
  bool pad_last_block = false;
  // What --pattern names (files, NAME=FILE, directories) or the pattern files given, in pattern
  // order; once the patterns are listed (main), one pattern file each, beside its name.
  std::vector<std::string> pattern_paths;
  std::vector<std::string> pattern_names;
  // Files, directories (searched through for sound files) or "-" for standard input, in order.
  std::vector<std::string> recording_paths;
  std::string manifest_path;     // a file listing more recordings, one a line
  std::string output_directory;  // one CSV file per recording there, instead of standard output
  std::string events_path;   // detections as JSON Lines; "-" with --format=jsonl: standard output
  bool every_block = false;  // an event per detecting block, not per occurrence
  block_stream::GainSetting gain;  // off: the recordings as they are
  // The patterns also compared at speeds from -tolerance to +tolerance percent; 0: not at all.
  double speed_tolerance_percent = 0;
  block_stream::SpeedSearch speed_search = block_stream::SpeedSearch::CoarseToFine;
  // --calibrate: the recordings are background only, and a threshold is suggested per pattern
  // for the target rate (none given: DefaultTargetPerHour), beside the best coincidences of the
  // recordings in `hit_paths`, which hold the patterns.
  bool calibrate = false;
  std::optional<double> target_per_hour;
  std::vector<std::string> hit_paths;
  std::string calibration_output_path;  // --calibrate-output: "NAME THRESHOLD" lines
  bool force = false;                   // outputs may replace files that are not the scan's own
  std::string plot_path;  // the timeline picture (with --calibrate, the calibration's); empty: none
};

// `arguments` without the program's name; what needs the file system (the patterns in a
// directory, how many thresholds they need) is left to main. Patterns and recordings: with
// --pattern, every
// file named is a recording; else with --files-from, every file named is a pattern; else the
// files are one to three patterns and then one recording, as the scanner has always taken them.
// `default_jobs` is what --jobs is when not given.
common::Result<ScanOptions> parse_scan_options(std::span<const char* const> arguments,
                                               unsigned default_jobs);

std::string usage_text();

}  // namespace scan
