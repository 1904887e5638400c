#include "scan/result_files.h"

#include <system_error>
#include <utility>

#include "scan/scan_report.h"

namespace scan {

namespace fs = std::filesystem;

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

ResultFiles::ResultFiles(std::string directory,
                         const std::vector<block_stream::RecordingEntry>& recordings,
                         std::size_t pattern_count, bool speeds,
                         std::function<void(const std::string&)> problem)
    : directory_(std::move(directory)),
      recordings_(recordings),
      pattern_count_(pattern_count),
      speeds_(speeds),
      problem_(std::move(problem)) {}

void ResultFiles::source_started(const block_stream::SourceStart& start) {
  const fs::path target = *result_path(directory_, recordings_[start.source].path);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  partial_ = target;
  partial_ += ".part";
  file_ = std::make_unique<std::ofstream>(partial_, std::ios::binary | std::ios::trunc);
  if (!*file_) {
    problem_("cannot write " + partial_.string() + ": " + (error ? error.message() : "refused"));
    file_.reset();
    return;
  }
  write_csv_heading(*file_, pattern_count_, speeds_);
}

void ResultFiles::block_compared(const block_stream::ComparedBlock& block) {
  if (file_) {
    write_csv_line(*file_, block, pattern_count_);
  }
}

void ResultFiles::source_ended(const block_stream::SourceEnd& end) {
  if (!file_) {
    return;
  }
  file_->close();
  std::error_code error;
  if (!end.failure.empty() || !*file_) {
    if (end.failure.empty()) {
      problem_("cannot write " + partial_.string());
    }
    fs::remove(partial_, error);
  } else {
    fs::rename(partial_, *result_path(directory_, recordings_[end.source].path), error);
    if (error) {
      problem_("cannot write " + partial_.string() + ": " + error.message());
    }
  }
  file_.reset();
}

}  // namespace scan
