/*
 * Draws timeline pictures of recordings as a listener to the scan's events. source_started sets up
 * a recorder with a title, the settings worth showing and a lane per pattern; block_compared feeds
 * it; source_ended draws it and lets it go. The three share recorder_, so one recording must have
 * ended before the next one starts, and blocks that come while there is no recorder are passed
 * over.
 */
#include "scan/scan_plot.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <utility>

#include "block_stream/detection_options.h"
#include "kernels/coincidence.h"
#include "plots/picture_file.h"
#include "scan/scan_report.h"

namespace scan {

// `options` and `recordings` are kept by reference and must outlive this object.
// options.thresholds must already hold at least pattern_count values, since that many are copied
// here without a check.
ScanPlot::ScanPlot(const ScanOptions& options,
                   const std::vector<block_stream::RecordingEntry>& recordings,
                   std::size_t pattern_count, bool several,
                   std::function<void(const std::string&)> problem)
    : options_(options),
      recordings_(recordings),
      pattern_count_(pattern_count),
      several_(several),
      problem_(std::move(problem)),
      thresholds_(options.thresholds.begin(),
                  options.thresholds.begin() + static_cast<std::ptrdiff_t>(pattern_count)) {}

std::string ScanPlot::picture_path(std::size_t recording) const {
  if (!several_) {
    return options_.plot_path;
  }
  const std::filesystem::path path = options_.plot_path;
  // Zeros fill the number up to the width of the last one, so that the names sort in scan order:
  // with 12 recordings, index 0 gives number 1 and digits 2, and night.png becomes night-01.png.
  const std::string number = std::to_string(recording + 1);
  const std::size_t digits = std::to_string(recordings_.size()).size();
  const std::string name = path.stem().string() + "-" +
                           std::string(digits > number.size() ? digits - number.size() : 0, '0') +
                           number + path.extension().string();
  return (path.parent_path() / name).string();
}

// Looks at the first picture only; a later one that cannot be drawn is reported by source_ended
// through problem_.
common::Result<void> ScanPlot::check_writable() const {
  return plots::check_picture_writable(picture_path(0));
}

void ScanPlot::source_started(const block_stream::SourceStart& start) {
  plots::TimelineSettings settings;
  const std::string& path = recordings_[start.source].path;
  settings.title = path == "-" ? "standard input" : path;
  settings.block_seconds =
      static_cast<double>(kernels::BlockSamples) / static_cast<double>(kernels::SampleRateHz);
  settings.subtitle = "kernel " + std::string(kernels::kernel_form_name(options_.kernel));
  if (options_.gain.mode == block_stream::GainSetting::Mode::Fixed) {
    settings.subtitle += ", gain " + block_stream::gain_db_text(options_.gain.db);
  } else if (options_.gain.mode == block_stream::GainSetting::Mode::Automatic) {
    settings.subtitle += ", gain chosen per recording";
  }
  if (options_.speed_tolerance_percent > 0) {
    char tolerance[48];
    std::snprintf(tolerance, sizeof tolerance, ", speeds within %g %%",
                  options_.speed_tolerance_percent);
    settings.subtitle += tolerance;
  }
  if (options_.pad_last_block) {
    settings.subtitle += ", last partial block padded";
  }
  for (std::size_t slot = 0; slot < pattern_count_; ++slot) {
    settings.lanes.push_back(
        {"pattern " + std::to_string(slot + 1) + " (" +
             std::filesystem::path(options_.pattern_paths[slot]).filename().string() + ")",
         thresholds_[slot]});
  }
  recorder_ = std::make_unique<plots::TimelineRecorder>(std::move(settings));
}

void ScanPlot::block_compared(const block_stream::ComparedBlock& block) {
  if (!recorder_) {
    return;
  }
  const std::span<const kernels::ComparisonStats> slot_stats = block.stats;
  std::vector<unsigned> coincidences(pattern_count_);
  for (std::size_t slot = 0; slot < pattern_count_; ++slot) {
    coincidences[slot] = kernels::compute_coincidence(slot_stats[slot]);
  }
  recorder_->add_block(std::span<const unsigned>(coincidences.data(), pattern_count_));
  // A detection at its block's start, as the table gives it.
  const double start_s =
      static_cast<double>(block.first_sample) / static_cast<double>(kernels::SampleRateHz);
  for (std::size_t slot = 0; slot < pattern_count_; ++slot) {
    // Reaching the threshold is enough: at 27, a coincidence of 27 is a detection and 26 is not.
    // `speed` stays empty when the block carries no matched speeds.
    if (coincidences[slot] >= thresholds_[slot]) {
      std::string speed;
      if (block.matched != nullptr) {
        char text[32];
        std::snprintf(text, sizeof text, "%+.2f %%", block.matched->speed_percent[slot]);
        speed = text;
      }
      recorder_->add_detection({slot, start_s, coincidences[slot], speed});
    }
  }
}

void ScanPlot::source_ended(const block_stream::SourceEnd& end) {
  // Moved to a local first, so that recorder_ is empty and the memory freed whichever way this
  // returns. A reading that failed before any block gives no picture; one that failed later is
  // drawn as far as it got, with a note in the subtitle.
  const std::unique_ptr<plots::TimelineRecorder> recorder = std::move(recorder_);
  if (!recorder || end.not_sound || (!end.reading && end.blocks == 0)) {
    return;
  }
  if (!end.reading) {
    recorder->add_to_subtitle("read up to a failure");
  }
  recorder->add_sound_after_blocks(static_cast<double>(end.samples_left) /
                                   static_cast<double>(kernels::SampleRateHz));
  if (const auto drawn = recorder->draw(picture_path(end.source)); !drawn) {
    problem_(drawn.error());
  }
}

}  // namespace scan
