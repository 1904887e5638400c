/*
 * Writes a CSV per recording as the listener's calls arrive: the start opens a file and buffers
 * the heading, each block adds a line, and the end places the file or drops it. While `file_` is
 * empty, blocks and the end are passed over, so a file that cannot be opened costs only its own
 * recording's result. One file and one buffer serve all sources, which must therefore come one
 * after another.
 */
#include "scan/result_files.h"

#include <cstring>
#include <system_error>
#include <utility>

#include "scan/scan_report.h"

namespace scan {

namespace fs = std::filesystem;

namespace {

// What the lines gather to before they are written.
constexpr std::streamoff PendingBytes = 64 * 1024;

}  // namespace

std::optional<fs::path> result_path(const std::string& directory, const std::string& recording) {
  // Normalising folds inner ".." first: "/data/a/../b.wav" becomes "data/b.wav", while "../b.wav"
  // keeps its ".." and gets no path. The root must go, since joining an absolute path would
  // discard `directory`.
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

ResultFiles::ResultFiles(std::string directory,
                         const std::vector<block_stream::RecordingEntry>& recordings,
                         std::vector<std::string> pattern_names, bool speeds,
                         std::function<void(const std::string&)> problem)
    : directory_(std::move(directory)),
      recordings_(recordings),
      pattern_names_(std::move(pattern_names)),
      speeds_(speeds),
      problem_(std::move(problem)) {}

void ResultFiles::source_started(const block_stream::SourceStart& start) {
  const fs::path target = *result_path(directory_, recordings_[start.source].path);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  file_.emplace(target.string(), common::Placement::Replace);
  if (file_->failed()) {
    problem_("cannot write " + target.string() + ": " + std::strerror(file_->place()));
    file_.reset();
    return;
  }
  // A recording that failed may have left unwritten lines here, which would otherwise head this
  // file.
  pending_.str({});
  write_csv_heading(pending_, pattern_names_.size(), speeds_);
}

void ResultFiles::block_compared(const block_stream::ComparedBlock& block) {
  if (file_) {
    write_csv_line(pending_, block, pattern_names_);
    if (pending_.tellp() >= PendingBytes) {
      write_pending();
    }
  }
}

void ResultFiles::write_pending() {
  file_->write(pending_.view());
  pending_.str({});
}

void ResultFiles::source_ended(const block_stream::SourceEnd& end) {
  if (!file_) {
    return;
  }
  if (end.reading) {
    // Lines short of PendingBytes are still in the buffer, for a short recording the heading too.
    write_pending();
    if (const int error = file_->place(); error != 0) {
      problem_("cannot write " + file_->target() + ": " + std::strerror(error));
    }
  }
  file_.reset();  // a recording that failed leaves no result
}

}  // namespace scan
