// quorvel-scan: searches a recording for up to three patterns with exactly the computation of
// Quorvel's live comparison.
#include <chrono>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "kernels/fast_comparison.h"
#include "kernels/pattern_acceptability.h"
#include "scan/block_statistics.h"
#include "scan/recording_scan.h"
#include "scan/scan_options.h"
#include "scan/scan_report.h"
#include "scan/wav_files.h"

namespace {

constexpr int Scanned = 0;
constexpr int PatternRefused = 1;
constexpr int BadInput = 2;

int fail(int status, const std::string& message) {
  std::cerr << "quorvel-scan: " << message << '\n';
  return status;
}

}  // namespace

int main(int argc, char** argv) {
  const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
  const auto options_result =
      scan::parse_scan_options(std::span<const char* const>(argv + 1, argv + argc), processors);
  if (!options_result) {
    return fail(BadInput, options_result.error());
  }
  const scan::ScanOptions& options = options_result.value();
  if (options.show_help) {
    std::cout << scan::usage_text();
    return Scanned;
  }

  // As a comparison run starts: the table first, then each pattern encoded and tested in
  // pattern order, stopping at the first one refused.
  scan::PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  for (const std::string& path : options.pattern_paths) {
    auto samples = scan::read_pattern_file(path);
    if (!samples) {
      return fail(BadInput, samples.error());
    }
    kernels::EncodedSignal& code = patterns.codes[patterns.count];
    kernels::encode_block(*samples, code);
    ++patterns.count;
    if (!kernels::is_pattern_acceptable(code, patterns.agreement_table)) {
      return fail(PatternRefused,
                  "pattern " + std::to_string(patterns.count) + " (" + path +
                      ") is not acceptable: it rises at only " +
                      std::to_string(kernels::BlockSamples -
                                     kernels::count_zero_bits(code, patterns.agreement_table)) +
                      " of its 18432 samples (4833 needed); record it again with more volume");
    }
  }
  auto recording = scan::read_recording(options.recording_path);
  if (!recording) {
    return fail(BadInput, recording.error());
  }

  if (options.kernel == kernels::KernelForm::Fast) {
    kernels::fast::prepare_fast_comparison(
        std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  }
  const auto started = std::chrono::steady_clock::now();
  const std::vector<kernels::SlotStats> block_stats =
      scan::scan_recording(*recording, patterns, options.kernel, options.jobs);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;

  scan::ScanSummary summary;
  summary.blocks = block_stats.size();
  summary.samples_left = recording->size() - summary.blocks * kernels::BlockSamples;
  summary.pattern_paths = options.pattern_paths;
  summary.threshold = options.threshold;
  summary.elapsed_s = elapsed.count();
  summary.jobs = options.jobs;
  summary.kernel_name = kernels::kernel_form_name(options.kernel);
  if (options.csv) {
    scan::write_csv_heading(std::cout, patterns.count);
  } else {
    scan::write_table_heading(std::cout, patterns.count);
  }
  for (std::size_t block = 0; block < block_stats.size(); ++block) {
    const kernels::SlotStats& slot_stats = block_stats[block];
    for (std::size_t slot = 0; slot < patterns.count; ++slot) {
      if (kernels::compute_coincidence(slot_stats[slot]) >= options.threshold) {
        ++summary.detections[slot];
      }
    }
    if (options.csv) {
      scan::write_csv_line(std::cout, block + 1, slot_stats, patterns.count);
    } else {
      scan::write_table_line(std::cout, block + 1, slot_stats, patterns.count, options.threshold);
    }
  }
  std::cout.flush();
  scan::write_summary(options.csv ? std::cerr : std::cout, summary);
  if (!std::cout) {
    return fail(BadInput, "cannot write the results");
  }
  return Scanned;
}
