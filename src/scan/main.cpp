// quorvel-scan: searches recordings for up to three patterns with exactly the computation of
// Quorvel's live comparison.
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <span>
#include <string>
#include <thread>

#include "block_stream/block_statistics.h"
#include "block_stream/recording_stream.h"
#include "block_stream/speed_variants.h"
#include "block_stream/wav_files.h"
#include "common/version.h"
#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "kernels/fast_comparison.h"
#include "kernels/pattern_acceptability.h"
#include "plots/picture_file.h"
#include "scan/calibration_run.h"
#include "scan/occurrence_events.h"
#include "scan/scan_options.h"
#include "scan/scan_plot.h"
#include "scan/scan_progress.h"
#include "scan/scan_report.h"

namespace {

namespace fs = std::filesystem;

constexpr int Scanned = 0;
constexpr int PatternRefused = 1;
constexpr int BadInput = 2;

int fail(int status, const std::string& message) {
  std::cerr << "quorvel-scan: " << message << '\n';
  return status;
}

// Where --output-dir keeps a recording's CSV: its path under the directory, made relative, and
// never leading out of it.
std::optional<fs::path> result_path(const std::string& directory, const std::string& recording) {
  const fs::path relative = fs::path(recording).lexically_normal().relative_path();
  if (recording == "-" || relative.empty()) {
    return std::nullopt;
  }
  for (const fs::path& part : relative) {
    if (part == "..") {
      return std::nullopt;
    }
  }
  return fs::path(directory) / (relative.string() + ".csv");
}

// Writes what the scan tells: to standard output, or one file per recording.
class ScanWriter final : public block_stream::ScanListener {
 public:
  ScanWriter(const scan::ScanOptions& options,
             const std::vector<block_stream::RecordingEntry>& recordings, std::size_t pattern_count,
             bool several, scan::OccurrenceEvents* events, scan::ScanProgress* progress)
      : options_(options),
        recordings_(recordings),
        pattern_count_(pattern_count),
        several_(several),
        events_(events),
        progress_(progress),
        table_(options.events_path != "-" || options.csv || !options.output_directory.empty()),
        speeds_(options.speed_tolerance_percent > 0) {}

  void recording_started(std::size_t recording, double duration_s) override {
    const std::string& path = recordings_[recording].path;
    if (progress_ != nullptr) {
      progress_->recording_started(recording, duration_s);
    }
    if (plot != nullptr) {
      plot->recording_started(recording);
    }
    if (!table_) {
      return;
    }
    if (!options_.output_directory.empty()) {
      const fs::path target = *result_path(options_.output_directory, path);
      std::error_code error;
      fs::create_directories(target.parent_path(), error);
      partial_ = target;
      partial_ += ".part";
      file_ = std::make_unique<std::ofstream>(partial_, std::ios::binary | std::ios::trunc);
      if (!*file_) {
        problem("cannot write " + partial_.string() + ": " + (error ? error.message() : "refused"));
        file_.reset();
      }
      if (file_) {
        scan::write_csv_heading(*file_, pattern_count_, speeds_);
      }
      return;
    }
    if (!several_) {
      if (options_.csv) {
        scan::write_csv_heading(std::cout, pattern_count_, speeds_);
      } else {
        scan::write_table_heading(std::cout, pattern_count_, speeds_);
      }
    } else if (!options_.csv) {
      std::cout << path << '\n';
      scan::write_table_heading(std::cout, pattern_count_, speeds_);
    } else if (!heading_written_) {
      std::cout << "file,";
      scan::write_csv_heading(std::cout, pattern_count_, speeds_);
      heading_written_ = true;
    }
  }

  void block_compared(std::size_t recording, std::size_t block_number,
                      const kernels::SlotStats& slot_stats,
                      const kernels::EncodedSignal& history_code,
                      const kernels::EncodedSignal& live_code) override {
    write_block(recording, block_number, slot_stats, history_code, live_code, nullptr);
  }

  void block_compared_at_speeds(std::size_t recording, std::size_t block_number,
                                const kernels::SlotStats& slot_stats,
                                const kernels::EncodedSignal& history_code,
                                const kernels::EncodedSignal& live_code,
                                const block_stream::MatchedVariants& matched) override {
    write_block(recording, block_number, slot_stats, history_code, live_code, &matched);
  }

  void gain_chosen(std::size_t recording, double gain_db) override {
    if (events_ != nullptr) {
      events_->recording_gain(gain_db);
    }
    if (options_.gain.mode == block_stream::GainSetting::Mode::Automatic) {
      summary.gains_chosen_db.push_back(gain_db);
      if (!options_.quiet) {
        std::cerr << "quorvel-scan: gain " << block_stream::gain_db_text(gain_db) << " chosen for "
                  << recordings_[recording].path << '\n';
      }
    }
  }

  void write_block(std::size_t recording, std::size_t block_number,
                   const kernels::SlotStats& slot_stats, const kernels::EncodedSignal& history_code,
                   const kernels::EncodedSignal& live_code,
                   const block_stream::MatchedVariants* matched) {
    ++summary.blocks;
    if (progress_ != nullptr) {
      progress_->block_compared(recording, block_number);
    }
    if (plot != nullptr) {
      plot->block_compared(block_number, slot_stats, matched);
    }
    for (std::size_t slot = 0; slot < pattern_count_; ++slot) {
      if (kernels::compute_coincidence(slot_stats[slot]) >= options_.thresholds[slot]) {
        ++summary.detections[slot];
      }
    }
    if (events_ != nullptr) {
      events_->block_compared(recordings_[recording].path, block_number, slot_stats, history_code,
                              live_code, matched);
    }
    if (!table_) {
      return;
    }
    if (!options_.output_directory.empty()) {
      if (file_) {
        scan::write_csv_line(*file_, block_number, slot_stats, pattern_count_, matched);
      }
    } else if (options_.csv) {
      if (several_) {
        std::cout << csv_field(recordings_[recording].path) << ',';
      }
      scan::write_csv_line(std::cout, block_number, slot_stats, pattern_count_, matched);
    } else {
      scan::write_table_line(std::cout, block_number, slot_stats, pattern_count_,
                             options_.thresholds, matched);
    }
  }

  void recording_ended(std::size_t recording, const block_stream::RecordingEnd& end) override {
    if (events_ != nullptr) {
      events_->recording_ended();
    }
    if (progress_ != nullptr) {
      progress_->recording_ended(recording);
    }
    if (plot != nullptr) {
      if (const std::string error = plot->recording_ended(recording, end); !error.empty()) {
        problem(error);
      }
    }
    if (end.not_sound) {
      ++summary.passed_over;
      return;
    }
    summary.samples_left += end.samples_left;
    summary.padded += end.padded ? 1 : 0;
    if (!end.failure.empty()) {
      problem(end.failure);
    } else {
      ++summary.recordings;
    }
    if (file_) {
      file_->close();
      std::error_code error;
      if (!end.failure.empty() || !*file_) {
        if (end.failure.empty()) {
          problem("cannot write " + partial_.string());
        }
        fs::remove(partial_, error);
      } else {
        fs::rename(partial_, *result_path(options_.output_directory, recordings_[recording].path),
                   error);
        if (error) {
          problem("cannot write " + partial_.string() + ": " + error.message());
        }
      }
      file_.reset();
    }
  }

  void problem(const std::string& message) {
    fail(BadInput, message);
    failed = true;
  }

  scan::ScanSummary summary;
  bool failed = false;
  scan::ScanPlot* plot = nullptr;  // none: no picture drawn

 private:
  static std::string csv_field(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) {
      return text;
    }
    std::string quoted = "\"";
    for (const char c : text) {
      quoted += c == '"' ? "\"\"" : std::string(1, c);
    }
    return quoted + '"';
  }

  const scan::ScanOptions& options_;
  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::size_t pattern_count_;
  bool several_;
  scan::OccurrenceEvents* events_;  // none: no events written
  scan::ScanProgress* progress_;    // none: no progress shown
  bool table_;                      // the table or CSV is written
  bool speeds_;                     // with a column of each pattern's best speed
  bool heading_written_ = false;
  std::unique_ptr<std::ofstream> file_;
  fs::path partial_;
};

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
  if (options.show_version) {
    std::cout << "quorvel-scan " << common::QuorvelVersion << '\n';
    return Scanned;
  }

  // As a comparison run starts: the table first, then each pattern encoded and tested in
  // pattern order, stopping at the first one refused.
  block_stream::PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  std::vector<kernels::PatternSamples> pattern_samples;  // for their variants at other speeds
  for (const std::string& path : options.pattern_paths) {
    auto samples = block_stream::read_pattern_file(path);
    if (!samples) {
      return fail(BadInput, samples.error());
    }
    pattern_samples.push_back(*samples);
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
  auto listed = block_stream::list_recordings(options.recording_paths, options.manifest_path);
  if (!listed) {
    return fail(BadInput, listed.error());
  }
  std::vector<block_stream::RecordingEntry>& recordings = *listed;
  // A calibration reads its background first, then the recordings that hold the patterns.
  const std::size_t background_recordings = recordings.size();
  if (options.calibrate) {
    auto hits = block_stream::list_recordings(options.hit_paths, "");
    if (!hits) {
      return fail(BadInput, hits.error());
    }
    recordings.insert(recordings.end(), hits->begin(), hits->end());
  }
  if (!options.output_directory.empty()) {
    for (const block_stream::RecordingEntry& recording : recordings) {
      if (!result_path(options.output_directory, recording.path)) {
        return fail(BadInput, "--output-dir cannot hold the results of " + recording.path +
                                  ": name recordings by paths that stay below it");
      }
    }
  }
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
  std::optional<block_stream::SpeedVariants> speed_variants;
  if (options.speed_tolerance_percent > 0) {
    speed_variants = block_stream::prepare_speed_variants(pattern_samples, patterns.agreement_table,
                                                          options.speed_tolerance_percent);
  }
  std::unique_ptr<scan::ScanPlot> plot;
  if (!options.plot_path.empty()) {
    std::string error;
    if (options.calibrate) {
      error = plots::check_picture_writable(options.plot_path);
    } else {
      plot = std::make_unique<scan::ScanPlot>(options, recordings, patterns.count, several);
      error = plot->check_writable();
    }
    if (!error.empty()) {
      return fail(BadInput, error);
    }
  }

  if (options.kernel == kernels::KernelForm::Fast) {
    kernels::fast::prepare_fast_comparison(
        std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  }
  std::ofstream events_file;
  std::unique_ptr<scan::OccurrenceEvents> events;
  if (!options.events_path.empty()) {
    std::ostream* events_out = &std::cout;
    if (options.events_path != "-") {
      events_file.open(options.events_path, std::ios::binary | std::ios::trunc);
      if (!events_file) {
        return fail(BadInput, "cannot write the events to " + options.events_path);
      }
      events_out = &events_file;
    }
    events = std::make_unique<scan::OccurrenceEvents>(*events_out, patterns, options.thresholds,
                                                      options.every_block);
  }
  // Progress is for a person at a terminal; a log or a pipe gets none.
  std::unique_ptr<scan::ScanProgress> progress;
  if (!options.quiet && ::isatty(STDERR_FILENO) == 1) {
    std::vector<std::uint64_t> sizes;
    for (const block_stream::RecordingEntry& recording : recordings) {
      struct stat status {};
      const bool regular = recording.path != "-" && ::stat(recording.path.c_str(), &status) == 0 &&
                           S_ISREG(status.st_mode);
      sizes.push_back(regular ? static_cast<std::uint64_t>(status.st_size) : 0);
    }
    progress = std::make_unique<scan::ScanProgress>(std::cerr, std::move(sizes));
  }
  ScanWriter writer(options, recordings, patterns.count, several, events.get(), progress.get());
  writer.plot = plot.get();
  block_stream::StreamSettings settings;
  settings.form = options.kernel;
  settings.jobs = options.jobs;
  settings.pad_last_block = options.pad_last_block;
  settings.gain = options.gain;
  settings.speed_variants = speed_variants ? &*speed_variants : nullptr;
  if (!options.output_directory.empty()) {
    settings.skip = [&](std::size_t recording) {
      std::error_code error;
      const bool done =
          fs::exists(*result_path(options.output_directory, recordings[recording].path), error);
      writer.summary.skipped += done ? 1 : 0;
      return done;
    };
  }
  if (options.calibrate) {
    const bool calibrated = scan::run_calibration(
        options, patterns, recordings, background_recordings, settings, progress.get(), std::cout,
        [](const std::string& message) { fail(BadInput, message); });
    return calibrated ? Scanned : BadInput;
  }
  const auto started = std::chrono::steady_clock::now();
  block_stream::scan_recordings(recordings, patterns, settings, writer);
  const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
  if (progress) {
    progress->finish();
  }

  scan::ScanSummary& summary = writer.summary;
  summary.several = several || !options.output_directory.empty() || !options.manifest_path.empty();
  summary.pattern_paths = options.pattern_paths;
  summary.thresholds = options.thresholds;
  summary.gain = options.gain;
  summary.speed_tolerance_percent = options.speed_tolerance_percent;
  summary.speed_variants = speed_variants ? speed_variants->speeds_percent.size() : 0;
  summary.elapsed_s = elapsed.count();
  summary.jobs = options.jobs;
  summary.kernel_name = kernels::kernel_form_name(options.kernel);
  std::cout.flush();
  // A lone recording refused says so in its one line, with no summary of nothing.
  if (!options.quiet && !(writer.failed && summary.blocks == 0)) {
    const bool summary_apart =
        options.csv || !options.output_directory.empty() || options.events_path == "-";
    scan::write_summary(summary_apart ? std::cerr : std::cout, summary);
  }
  if (!std::cout) {
    return fail(BadInput, "cannot write the results");
  }
  if (events_file.is_open() && !events_file.flush()) {
    return fail(BadInput, "cannot write the events to " + options.events_path);
  }
  if (!writer.failed && summary.recordings == 0 && summary.skipped == 0) {
    return fail(BadInput, "no sound files to search");
  }
  return writer.failed ? BadInput : Scanned;
}
