// quorvel-pattern: makes a pattern file from a sound file and checks what the comparison can make
// of a pattern file. It works on one file at a time and never scans, so it is a tool of its own
// beside quorvel-scan.
#include <sys/stat.h>

#include <cmath>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <span>
#include <string>

#include "block_stream/wav_files.h"
#include "common/standard_output.h"
#include "common/version.h"
#include "host_files/plan_cache_file.h"
#include "kernels/spectral_plan.h"
#include "pattern_tools/check_report.h"
#include "pattern_tools/pattern_check.h"
#include "pattern_tools/pattern_file.h"
#include "pattern_tools/pattern_maker.h"
#include "pattern_tools/pattern_options.h"
#include "plots/pattern_plot.h"
#include "plots/picture_file.h"

namespace {

// Exit statuses. A failure of any step ends with 2 and a message on stderr; 3 comes only after the
// report was printed, so a script can tell an unusable pattern from a failed run.
constexpr int Done = 0;
constexpr int BadInput = 2;
constexpr int Unusable = 3;

int fail(const std::string& message) {
  std::cerr << "quorvel-pattern: " << message << '\n';
  return BadInput;
}

// What the tool tells on standard output, written as it comes; a write that fails (standard
// output on a full disk, /dev/full) ends the tool with the status of a file it cannot write.
class Report {
 public:
  Report& operator<<(const std::string& text) {
    if (written_) {
      written_ = common::write_standard_output(text);
    }
    return *this;
  }
  // `status`, or BadInput, told, when some of the report could not be written.
  int ending(int status) const {
    return written_ ? status : fail("cannot write the report: " + written_.error());
  }

 private:
  common::Result<void> written_;  // done so far, or why a part of the report was not
};

// A poor pattern still exits with 0: its weakness shows only in the report.
int status_for(pattern_tools::Verdict verdict) {
  return verdict == pattern_tools::Verdict::Unusable ? Unusable : Done;
}

std::string seconds_text(std::size_t samples) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(samples) / kernels::SampleRateHz);
  return text;
}

int make(const pattern_tools::PatternOptions& options, Report& report) {
  struct stat status {};
  if (!options.force && ::lstat(options.output_path.c_str(), &status) == 0) {
    return fail(options.output_path + " exists; --force replaces it");
  }
  std::optional<std::size_t> start;
  std::size_t most = pattern_tools::LongestSoundSamples;
  if (options.start_s) {
    start = static_cast<std::size_t>(std::llround(*options.start_s * kernels::SampleRateHz));
    most = *start + kernels::BlockSamples;
  }
  auto sound = pattern_tools::decode_sound(options.input_path, most);
  if (!sound) {
    return fail(sound.error());
  }
  if (sound->size() > most) {
    if (!start) {
      return fail(options.input_path + " is longer than an hour: give --start");
    }
    sound->resize(most);
  }
  auto made = pattern_tools::make_pattern(*sound, start);
  if (!made) {
    return fail(options.input_path + ": " + made.error());
  }
  if (const auto written =
          pattern_tools::write_pattern_file(options.output_path, made->samples, options.force);
      !written) {
    return fail(written.error());
  }
  char gain[32];
  std::snprintf(gain, sizeof gain, "%+.1f dB", made->gain_db);
  report << "wrote " + options.output_path + ": " + options.input_path + " from " +
                seconds_text(made->start_sample) + (start ? "" : " (the best window)") + ", gain " +
                gain + "\n";
  if (made->padded_samples > 0) {
    report << "the sound ends after " + seconds_text(made->sound_samples - made->start_sample) +
                  ": padded with " + seconds_text(made->padded_samples) + " of silence\n";
  }
  // The check reads the file back, so that it judges what was written.
  auto samples = block_stream::read_pattern_file(options.output_path);
  if (!samples) {
    return fail(samples.error());
  }
  const pattern_tools::PatternFindings findings = pattern_tools::check_pattern(*samples);
  report << pattern_tools::check_report(options.output_path, findings);
  return status_for(findings.verdict);
}

int check(const pattern_tools::PatternOptions& options, Report& report) {
  if (!options.plot_path.empty()) {
    if (auto format = plots::picture_format_for(options.plot_path); !format) {
      return fail(format.error());
    }
  }
  auto samples = block_stream::read_pattern_file(options.input_path);
  if (!samples) {
    return fail(samples.error());
  }
  const pattern_tools::PatternFindings findings = pattern_tools::check_pattern(*samples);
  report << pattern_tools::check_report(options.input_path, findings);
  if (!options.plot_path.empty()) {
    const auto drawn = plots::draw_pattern(
        options.plot_path, pattern_tools::pattern_picture(options.input_path, *samples, findings));
    if (!drawn) {
      return fail(drawn.error());
    }
  }
  return status_for(findings.verdict);
}

}  // namespace

int main(int argc, char** argv) {
  // A write past the file-size limit (ulimit -f) fails like a full disk instead of ending the
  // process, so that the half-written file is removed and the reason told.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::span<const char* const> arguments(argv + 1, static_cast<std::size_t>(argc - 1));
  auto options = pattern_tools::parse_pattern_options(arguments);
  if (!options) {
    return fail(options.error());
  }
  Report report;
  if (options->show_help) {
    report << pattern_tools::usage_text();
    return report.ending(Done);
  }
  if (options->show_version) {
    report << "quorvel-pattern " + std::string(common::QuorvelVersion) + "\n";
    return report.ending(Done);
  }
  // The check's comparisons run on the transform planned from the plans kept by earlier runs of
  // the tools, which saves what it had to measure for the next.
  host_files::PlanCacheFile plan_cache = host_files::PlanCacheFile::in_user_cache();
  kernels::spectral::SpectralPlan::instance(&plan_cache);
  const int status = options->command == pattern_tools::Command::Make ? make(*options, report)
                                                                      : check(*options, report);
  // A failure told already has its status; otherwise a report that was lost is one.
  return status == BadInput ? status : report.ending(status);
}
