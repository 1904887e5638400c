/*
 * Keeps one terminal line up to date during a scan: a bar, the sound covered, the speed and the
 * time left. block_compared counts blocks and redraws; source_started and source_ended carry the
 * byte counts on from recording to recording; finish wipes the line if one was drawn.
 */
#include "scan/scan_progress.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "kernels/kernel_types.h"

namespace scan {

namespace {

constexpr auto RedrawInterval = std::chrono::milliseconds(200);
constexpr std::size_t BarWidth = 24;
constexpr double BlockSeconds = static_cast<double>(kernels::BlockSamples) / kernels::SampleRateHz;

std::string clock_text(double seconds) {
  // Rounded to the nearest second: 59.6 gives 1:00, and 3725 gives 1:02:05.
  const auto whole = static_cast<long>(seconds + 0.5);
  char text[32];
  if (whole >= 3600) {
    std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", whole / 3600, whole / 60 % 60, whole % 60);
  } else {
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
  }
  return text;
}

}  // namespace

ScanProgress::ScanProgress(std::ostream& out, std::vector<std::uint64_t> sizes)
    : out_(out), sizes_(std::move(sizes)) {
  for (const std::uint64_t size : sizes_) {
    total_bytes_ += size;
    // One recording of size 0 makes the total unusable, so line() then leaves out the bar and the
    // ETA.
    sizes_known_ = sizes_known_ && size > 0;
  }
}

void ScanProgress::source_started(const block_stream::SourceStart& start) {
  current_recording_ = start.source;
  current_duration_s_ = start.duration_s;
  current_blocks_ = 0;
}

void ScanProgress::block_compared(const block_stream::ComparedBlock& block) {
  ++blocks_;
  if (block.source == current_recording_) {
    current_blocks_ = block.number;
  }
  const Clock::time_point now = Clock::now();
  // The counts are updated before this return, so blocks that cause no redraw still show in the
  // next one.
  if (now - drawn_ < RedrawInterval) {
    return;
  }
  drawn_ = now;
  out_ << '\r' << line(now) << "\x1b[K" << std::flush;
  shown_ = true;
}

void ScanProgress::source_ended(const block_stream::SourceEnd& end) {
  if (end.source < sizes_.size()) {
    finished_bytes_ += sizes_[end.source];
  }
  current_blocks_ = 0;
  current_duration_s_ = -1;
}

void ScanProgress::finish() {
  if (shown_) {
    out_ << "\r\x1b[K" << std::flush;
  }
}

std::string ScanProgress::line(Clock::time_point now) const {
  const double elapsed_s = std::chrono::duration<double>(now - started_).count();
  const double sound_s = static_cast<double>(blocks_) * BlockSeconds;
  std::string text = "quorvel-scan ";
  double fraction = -1;
  if (sizes_known_ && total_bytes_ > 0) {
    double current = 0;
    if (current_recording_ < sizes_.size() && current_duration_s_ > 0) {
      current =
          static_cast<double>(sizes_[current_recording_]) *
          std::min(1.0, static_cast<double>(current_blocks_) * BlockSeconds / current_duration_s_);
    }
    // Bytes stand for work done: with sizes 100 and 300, the first finished and half the second's
    // duration compared, this is 250 / 400 = 0.625, so 15 of the 24 marks and 62%.
    fraction = std::min(
        1.0, (static_cast<double>(finished_bytes_) + current) / static_cast<double>(total_bytes_));
    const auto filled = static_cast<std::size_t>(fraction * BarWidth);
    char percent[16];
    std::snprintf(percent, sizeof percent, "%3d%% ", static_cast<int>(fraction * 100));
    text += percent;
    text += '[' + std::string(filled, '#') + std::string(BarWidth - filled, ' ') + "] ";
  }
  text += clock_text(sound_s) + " of sound";
  if (elapsed_s > 0) {
    char rate[32];
    std::snprintf(rate, sizeof rate, ", %.0fx real time", sound_s / elapsed_s);
    text += rate;
  }
  // Keeps out the -1 of an unknown fraction and a start too small to divide by; at 0.625 after 30
  // s, 18 s remain.
  if (fraction > 0.001) {
    text += ", ETA " + clock_text(elapsed_s * (1 - fraction) / fraction);
  }
  return text;
}

}  // namespace scan
