// quorvel-scan: searches recordings for any number of patterns with exactly the computation of
// Quorvel's live comparison.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "block_stream/block_statistics.h"
#include "block_stream/listener_fan_out.h"
#include "block_stream/recording_stream.h"
#include "block_stream/speed_variants.h"
#include "block_stream/threshold_file.h"
#include "block_stream/wav_files.h"
#include "common/figure_text.h"
#include "common/version.h"
#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "kernels/fast_comparison.h"
#include "kernels/packed_correlation.h"
#include "kernels/pattern_acceptability.h"
#include "kernels/spectral_plan.h"
#include "plots/picture_file.h"
#include "scan/calibration_run.h"
#include "scan/occurrence_events.h"
#include "scan/output_guard.h"
#include "scan/pattern_list.h"
#include "scan/result_files.h"
#include "scan/resumed_events.h"
#include "scan/scan_options.h"
#include "scan/scan_plot.h"
#include "scan/scan_progress.h"
#include "scan/scan_report.h"
#include "scan/scan_table.h"
#include "scan/scan_tally.h"

namespace {

namespace fs = std::filesystem;

// The program's exit statuses. BadInput also covers outputs that cannot be written and recordings
// that failed during a scan.
constexpr int Scanned = 0;
constexpr int PatternRefused = 1;
constexpr int BadInput = 2;

// Hands back the status it was given, so that a caller in main can report and return in one
// statement; the problem callbacks ignore the result and let the run go on.
int fail(int status, const std::string& message) {
  std::cerr << "quorvel-scan: " << message << '\n';
  return status;
}

// The patient plans made now, waited for, and kept where they are asked for.
int make_plans(const std::string& directory) {
  // An empty directory stands for the user's own cache, whose path comes back empty where no place
  // for it can be found.
  auto cache = std::make_shared<host_files::PlanCacheFile>(
      directory.empty() ? host_files::PlanCacheFile::in_user_cache(
                              host_files::PlanCacheFile::this_planner_identity(), {})
                        : host_files::PlanCacheFile::in_directory(directory));
  if (cache->path().empty()) {
    return fail(BadInput,
                "--make-plans: there is no cache directory (neither XDG_CACHE_HOME nor "
                "HOME is set): give one, --make-plans=DIR");
  }
  // Refused before the quarter of a minute of planning, not after it.
  const std::filesystem::path folder = cache->path().parent_path();
  // With an error code the call does not throw, and a folder that is already there is no error.
  // Write access is tested separately, as an existing folder may still be read-only; errno is used
  // for the message only when the creation itself went well.
  std::error_code error;
  std::filesystem::create_directories(folder, error);
  if (error || access(folder.c_str(), W_OK) != 0) {
    return fail(BadInput, "--make-plans: cannot write in " + folder.string() + ": " +
                              (error ? error.message() : std::strerror(errno)));
  }
  const auto started = std::chrono::steady_clock::now();
  const kernels::spectral::SpectralPlan& plan =
      kernels::spectral::SpectralPlan::instance(cache.get());
  plan.plan_patiently(cache);
  plan.wait_for_patient_plan();
  // The packed patterns' double-precision plans too, which a run otherwise measures on first use
  // (seconds): measured, since planning them patiently takes minutes; a long run still makes the
  // patient ones in idle time.
  plan.wide_transform();
  // The planner's saves cannot fail loudly (a run without its cache only plans again); here the
  // plans are the point.
  if (cache->load().empty()) {
    return fail(BadInput, "--make-plans: cannot write " + cache->path().string());
  }
  const std::chrono::duration<double> taken = std::chrono::steady_clock::now() - started;
  std::cout << "plans for " << host_files::PlanCacheFile::this_planner_identity() << " kept in "
            << cache->path().string() << " (" << common::two_digits(taken.count()) << " s)\n";
  return Scanned;
}

}  // namespace

int main(int argc, char** argv) {
  // hardware_concurrency may return 0 when the number is not known, so at least one processor is
  // assumed.
  const unsigned processors = std::max(std::thread::hardware_concurrency(), 1u);
  const auto options_result =
      scan::parse_scan_options(std::span<const char* const>(argv + 1, argv + argc), processors);
  if (!options_result) {
    return fail(BadInput, options_result.error());
  }
  scan::ScanOptions options = options_result.value();
  if (options.show_help) {
    std::cout << scan::usage_text();
    return Scanned;
  }
  if (options.show_version) {
    std::cout << "quorvel-scan " << common::QuorvelVersion << '\n';
    return Scanned;
  }
  // Tests whether the option was given, not whether it names a directory: an empty string is a
  // valid value and selects the user's cache.
  if (options.make_plans_directory) {
    return make_plans(*options.make_plans_directory);
  }

  // The patterns by name, each with its threshold, before any pattern or recording is read.
  auto listed_patterns = scan::list_patterns(options.pattern_paths);
  if (!listed_patterns) {
    return fail(BadInput, listed_patterns.error());
  }
  // The paths are rebuilt from the list together with the names, so that names, paths and the
  // thresholds set below share one index per pattern. Everything from here on relies on that
  // order.
  options.pattern_paths.clear();
  for (const scan::NamedPattern& pattern : *listed_patterns) {
    options.pattern_names.push_back(pattern.name);
    options.pattern_paths.push_back(pattern.path);
  }
  // A threshold file is matched to the patterns by name and replaces any thresholds held so far.
  // Its notes are printed without ending the run; without a file, the thresholds given are matched
  // to the number of patterns.
  if (!options.thresholds_path.empty()) {
    auto named = block_stream::read_threshold_file(options.thresholds_path, options.pattern_names,
                                                   block_stream::DefaultThreshold);
    if (!named) {
      return fail(BadInput, named.error());
    }
    for (const std::string& note : named->notes) {
      std::cerr << "quorvel-scan: " << note << '\n';
    }
    options.thresholds = named->thresholds;
  } else {
    auto thresholds =
        scan::thresholds_per_pattern(options.thresholds, options.pattern_names.size());
    if (!thresholds) {
      return fail(BadInput, thresholds.error());
    }
    options.thresholds = *thresholds;
  }

  // As a comparison run starts: the table first, then each pattern encoded and tested in
  // pattern order, stopping at the first one refused.
  kernels::AgreementTable agreement_table{};
  // Built once, before the first pattern, because the acceptance test, the prepared patterns and
  // the speed variants all use it.
  kernels::build_agreement_table(agreement_table);
  std::vector<kernels::PatternSamples> pattern_samples;  // for their variants at other speeds
  // Moved into prepare_patterns further down, so the codes can be used only up to there; later
  // steps work with the prepared patterns or with pattern_samples.
  std::vector<kernels::EncodedSignal> codes;
  for (const std::string& path : options.pattern_paths) {
    auto samples = block_stream::read_pattern_file(path);
    if (!samples) {
      return fail(BadInput, samples.error());
    }
    pattern_samples.push_back(*samples);
    // Encoded in place. The reference is done with before the next emplace_back may move the
    // elements, and codes.size() is by now this pattern's number counted from 1, as the message
    // needs it.
    kernels::EncodedSignal& code = codes.emplace_back();
    kernels::encode_block(*samples, code);
    // The samples that rise are those left after the zero bits: with 14000 zero bits out of 18432,
    // 4432 rise, fewer than the 4833 needed.
    if (!kernels::is_pattern_acceptable(code, agreement_table)) {
      return fail(PatternRefused,
                  "pattern " + std::to_string(codes.size()) + " (" + path +
                      ") is not acceptable: it rises at only " +
                      std::to_string(kernels::BlockSamples -
                                     kernels::count_zero_bits(code, agreement_table)) +
                      " of its 18432 samples (4833 needed); record it again with more volume");
    }
  }
  // Planned, with the plans kept from earlier runs, before the patterns are prepared on the plan.
  if (options.kernel == kernels::KernelForm::Fast) {
    kernels::fast::prepare_fast_comparison(
        std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  }
  // The scan compares each recording's blocks in order, several at a time.
  const block_stream::PreparedPatterns patterns =
      block_stream::prepare_patterns(agreement_table, std::move(codes), options.kernel,
                                     kernels::spectral::BlockOrder::Consecutive);
  auto listed = block_stream::list_recordings(options.recording_paths, options.manifest_path);
  if (!listed) {
    return fail(BadInput, listed.error());
  }
  // A reference into listed, so recordings appended below are part of the one list that all later
  // steps index.
  std::vector<block_stream::RecordingEntry>& recordings = *listed;
  // A calibration reads its background first, then the recordings that hold the patterns.
  const std::size_t background_recordings = recordings.size();
  if (options.calibrate) {
    auto hits = block_stream::list_recordings(options.hit_paths, "");
    if (!hits) {
      return fail(BadInput, hits.error());
    }
    // Appended at the end, so that the background keeps the indices below background_recordings,
    // which was taken before this. With 3 background recordings and 2 with hits, 0 to 2 are
    // background and 3 and 4 hold the patterns.
    recordings.insert(recordings.end(), hits->begin(), hits->end());
  }
  // Checked for every recording before anything is scanned; the later uses of result_path
  // dereference it without a test and depend on this.
  if (!options.output_directory.empty()) {
    for (const block_stream::RecordingEntry& recording : recordings) {
      if (!scan::result_path(options.output_directory, recording.path)) {
        return fail(BadInput, "--output-dir cannot hold the results of " + recording.path +
                                  ": name recordings by paths that stay below it");
      }
    }
  }
  // The first recording is looked at only when there is exactly one, so an empty list is not
  // indexed. A single file found in a directory still counts as several.
  const bool several = recordings.size() != 1 || recordings[0].found_in_directory;
  if (options.gain.mode == block_stream::GainSetting::Mode::Automatic) {
    for (const block_stream::RecordingEntry& recording : recordings) {
      if (recording.path == "-") {
        return fail(BadInput,
                    "--gain=auto reads each recording twice, and standard input can be read only "
                    "once: give a file, or a gain in dB");
      }
    }
  }
  // Prepared only for a tolerance above 0, and after the thresholds are settled, since the search
  // takes them too.
  std::optional<block_stream::SpeedVariants> speed_variants;
  if (options.speed_tolerance_percent > 0) {
    speed_variants = block_stream::prepare_speed_variants(
        pattern_samples, agreement_table, options.speed_tolerance_percent,
        {options.speed_search, {options.thresholds.begin(), options.thresholds.end()}});
  }
  // Set through the callback below and read after the scan: a problem with one recording is
  // printed and lets the others go on, but the exit status becomes BadInput.
  bool failed = false;
  const auto problem = [&failed](const std::string& message) {
    fail(BadInput, message);
    failed = true;
  };
  std::unique_ptr<scan::ScanPlot> plot;
  // Stays null in a calibration, where run_calibration draws a single picture itself. The checks
  // below have to tell the two cases apart before they use plot.
  if (!options.plot_path.empty() && !options.calibrate) {
    plot =
        std::make_unique<scan::ScanPlot>(options, recordings, patterns.count(), several, problem);
  }
  // No output replaces an input, nor a file the scan did not write, unless told.
  std::vector<std::string> inputs = options.pattern_paths;
  for (const block_stream::RecordingEntry& recording : recordings) {
    inputs.push_back(recording.path);
  }
  if (!options.manifest_path.empty()) {
    inputs.push_back(options.manifest_path);
  }
  std::vector<std::pair<std::string, scan::OutputKind>> outputs;
  if (!options.events_path.empty()) {
    outputs.emplace_back(options.events_path, scan::OutputKind::Events);
  }
  if (options.calibrate && !options.plot_path.empty()) {
    outputs.emplace_back(options.plot_path, scan::OutputKind::Picture);
  }
  if (!options.calibration_output_path.empty()) {
    outputs.emplace_back(options.calibration_output_path, scan::OutputKind::Thresholds);
  }
  // A scan has a picture path per recording and each is checked; without a plot the loop does not
  // run at all.
  for (std::size_t recording = 0; plot && recording < recordings.size(); ++recording) {
    outputs.emplace_back(plot->picture_path(recording), scan::OutputKind::Picture);
  }
  for (const auto& [path, kind] : outputs) {
    const char* option = kind == scan::OutputKind::Events       ? "--events"
                         : kind == scan::OutputKind::Thresholds ? "--calibrate-output"
                                                                : "--plot";
    // Asked before the events file is opened below, because opening it with trunc would already
    // have emptied a file that must be kept.
    if (auto allowed = scan::output_allowed(option, path, kind, inputs, options.force); !allowed) {
      return fail(BadInput, allowed.error());
    }
  }
  if (!options.plot_path.empty()) {
    // In a calibration plot is null and the path itself is tested; otherwise plot exists whenever
    // plot_path is set, so it can be dereferenced.
    const auto writable = options.calibrate ? plots::check_picture_writable(options.plot_path)
                                            : plot->check_writable();
    if (!writable) {
      return fail(BadInput, writable.error());
    }
  }

  // Declared before events, so that the stream is destroyed after the object that was given it to
  // write to.
  std::ofstream events_file;
  std::unique_ptr<scan::OccurrenceEvents> events;
  if (!options.events_path.empty()) {
    std::ostream* events_out = &std::cout;
    if (options.events_path != "-") {
      // A run that skips finished recordings adds to the events of the run it resumes.
      std::ios::openmode mode = std::ios::binary | std::ios::trunc;
      // Without an output directory no recording is skipped, so the file starts empty. With one,
      // the recordings whose result file exists are gathered, their events are kept, and the file
      // is opened for appending. This test must agree with the one in settings.skip, or a
      // recording could be scanned again though its events were kept, or skipped though they were
      // not.
      if (!options.output_directory.empty()) {
        std::vector<std::string> finished;
        for (const block_stream::RecordingEntry& recording : recordings) {
          std::error_code error;
          if (fs::exists(*scan::result_path(options.output_directory, recording.path), error)) {
            finished.push_back(recording.path);
          }
        }
        // Has to come before the open below, which then adds to what was kept.
        if (auto kept = scan::keep_finished_events(options.events_path, finished); !kept) {
          return fail(BadInput, kept.error());
        }
        mode = std::ios::binary | std::ios::app;
      }
      events_file.open(options.events_path, mode);
      if (!events_file) {
        return fail(BadInput, "cannot write the events to " + options.events_path);
      }
      events_out = &events_file;
    }
    std::vector<std::string> files;
    for (const block_stream::RecordingEntry& recording : recordings) {
      files.push_back(recording.path);
    }
    events = std::make_unique<scan::OccurrenceEvents>(*events_out, patterns, options.pattern_names,
                                                      options.thresholds, options.every_block,
                                                      std::move(files));
  }
  // Progress is for a person at a terminal; a log or a pipe gets none.
  std::unique_ptr<scan::ScanProgress> progress;
  if (!options.quiet && ::isatty(STDERR_FILENO) == 1) {
    // One size per recording in the list's order. Standard input, pipes and files that stat cannot
    // reach get 0, as they have no length known beforehand.
    std::vector<std::uint64_t> sizes;
    for (const block_stream::RecordingEntry& recording : recordings) {
      struct stat status {};
      const bool regular = recording.path != "-" && ::stat(recording.path.c_str(), &status) == 0 &&
                           S_ISREG(status.st_mode);
      sizes.push_back(regular ? static_cast<std::uint64_t>(status.st_size) : 0);
    }
    progress = std::make_unique<scan::ScanProgress>(std::cerr, std::move(sizes));
  }
  scan::ScanSummary summary;
  block_stream::StreamSettings settings;
  settings.form = options.kernel;
  settings.jobs = options.jobs;
  settings.pad_last_block = options.pad_last_block;
  settings.gain = options.gain;
  // Points into the optional above, which lives until main returns and so outlasts the scan; null
  // means that no other speeds are compared.
  settings.speed_variants = speed_variants ? &*speed_variants : nullptr;
  if (!options.output_directory.empty()) {
    // Adds to summary.skipped whenever it finds a finished recording, so the count is right only
    // if each recording is asked about once. If exists reports an error the result is false, and
    // the recording is scanned.
    settings.skip = [&](std::size_t recording) {
      std::error_code error;
      const bool done = fs::exists(
          *scan::result_path(options.output_directory, recordings[recording].path), error);
      summary.skipped += done ? 1 : 0;
      return done;
    };
  }
  // A calibration ends the run here with the same stream settings as a scan but listeners of its
  // own, so the tally, the tables and the result files below are not set up. Its callback only
  // prints, since the outcome comes back as the return value.
  if (options.calibrate) {
    const bool calibrated = scan::run_calibration(
        options, patterns, recordings, background_recordings, settings, progress.get(), std::cout,
        [](const std::string& message) { fail(BadInput, message); });
    return calibrated ? Scanned : BadInput;
  }
  // Every output a listener of the scan, in the order their lines have always come.
  block_stream::ListenerFanOut listeners;
  if (progress) {
    listeners.add(*progress);
  }
  if (plot) {
    listeners.add(*plot);
  }
  // Added whatever the outputs are: summary goes to it for the counts, such as the blocks,
  // recordings and files passed over, that are read after the scan and that main does not set.
  scan::ScanTally tally(summary, options, recordings, patterns.count(), problem);
  listeners.add(tally);
  if (events) {
    listeners.add(*events);
  }
  // Optionals outside the branches, so that whichever is made lives until the scan has finished
  // calling its listeners.
  std::optional<scan::ResultFiles> result_files;
  std::optional<scan::ScanTable> table;
  if (!options.output_directory.empty()) {
    result_files.emplace(options.output_directory, recordings, options.pattern_names,
                         options.speed_tolerance_percent > 0, problem);
    listeners.add(*result_files);
  } else if (options.events_path != "-" || options.csv) {
    // Result files take the place of the table. With the events on standard output there is no
    // table either, unless options.csv asks for it.
    table.emplace(std::cout, options, recordings, patterns.count(), several);
    listeners.add(*table);
  }
  // Measured around the scan alone; reading and preparing the patterns is not part of the time in
  // the summary.
  const auto started = std::chrono::steady_clock::now();
  block_stream::scan_recordings(recordings, patterns, settings, listeners);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (progress) {
    progress->finish();
  }

  // The fields from here on do not depend on the blocks and are filled in after the scan, but they
  // have to be set before write_summary reads them.
  summary.several = several || !options.output_directory.empty() || !options.manifest_path.empty();
  summary.pattern_paths = options.pattern_paths;
  summary.pattern_names = options.pattern_names;
  summary.thresholds = options.thresholds;
  summary.gain = options.gain;
  summary.speed_tolerance_percent = options.speed_tolerance_percent;
  summary.speed_variants = speed_variants ? speed_variants->speeds_percent.size() : 0;
  summary.elapsed_s = elapsed.count();
  summary.jobs = options.jobs;
  summary.kernel_name = kernels::kernel_form_name(options.kernel);
  // Flushed before the summary, which may go to standard error, so that the rows come out ahead of
  // it and a failed write shows in the test of std::cout below.
  std::cout.flush();
  // A lone recording refused says so in its one line, with no summary of nothing.
  if (!options.quiet && !(failed && summary.blocks == 0)) {
    // Where standard output carries CSV or events, or the results went to files, the summary is
    // written to standard error, so that a program reading the output meets no extra lines.
    const bool summary_apart =
        options.csv || !options.output_directory.empty() || options.events_path == "-";
    scan::write_summary(summary_apart ? std::cerr : std::cout, summary);
  }
  if (!std::cout) {
    return fail(BadInput, "cannot write the results");
  }
  // Only a file is tested here. The flush writes out what is still buffered, so that a full disk,
  // for example, turns into an exit status instead of passing unnoticed.
  if (events_file.is_open() && !events_file.flush()) {
    return fail(BadInput, "cannot write the events to " + options.events_path);
  }
  // Nothing failed, yet nothing was searched. A resumed run in which every recording was already
  // finished has skipped some and so is not an error.
  if (!failed && summary.recordings == 0 && summary.skipped == 0) {
    std::string named;
    // Joined with commas: the paths a and b with the list l.txt read "a, b, the list l.txt"; the
    // list alone reads "the list l.txt".
    for (const std::string& path : options.recording_paths) {
      named += (named.empty() ? "" : ", ") + path;
    }
    if (!options.manifest_path.empty()) {
      named += (named.empty() ? "the list " : ", the list ") + options.manifest_path;
    }
    std::string message = "no sound files to search in " + named;
    if (summary.passed_over > 0) {
      message += ": " + scan::grouped(summary.passed_over) +
                 (summary.passed_over == 1 ? " file is" : " files are") +
                 " in no sound format Quorvel reads (WAV, FLAC, Ogg, Opus, MP3, AAC and more)";
    }
    return fail(BadInput, message);
  }
  // A problem with any recording or output during the scan still decides the status here, even
  // though the results of the others were written.
  return failed ? BadInput : Scanned;
}
