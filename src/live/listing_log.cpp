#include "live/listing_log.h"

#include <cstring>

#include "pc/services.h"
#include "state/app_state.h"

namespace live {

namespace {

constexpr char ListingFileName[] = "listing.lst";
// The labels, stored once: Start takes the first 13 bytes, Finish the 11 after them, and a
// detection the line break that begins Finish.
constexpr char Labels[] = "\r\n\r\nStart:   \r\nFinish:  ";
constexpr const char* StartLabel = Labels;
constexpr std::uint16_t StartLabelLength = 13;
constexpr const char* FinishLabel = Labels + StartLabelLength;
constexpr std::uint16_t FinishLabelLength = 11;
constexpr std::uint16_t LineBreakLength = 2;
constexpr char DetectionIndent[] = "         ";
constexpr char RemarkSeparator[] = "   ";

void write_part(std::uint16_t handle, const char* bytes, std::uint16_t count) {
  pc::dos::write_file(handle, bytes, count);  // a full disk loses the rest silently
}

void write_remark(std::uint16_t handle, int pattern_index) {
  const state::Remark& remark = state::app().menu.remarks[static_cast<std::size_t>(pattern_index)];
  if (remark.length == 0) {
    return;
  }
  write_part(handle, RemarkSeparator, sizeof RemarkSeparator - 1);
  write_part(handle, remark.text.data(), remark.length);
}

void write_time_text(std::uint16_t handle) {
  write_part(handle, state::app().comparison.time_text.data(), state::TimeTextLength);
}

// Opens the log at its end. A log that is missing, at the first run or because it was deleted
// during one, is created, so that no entry is lost.
bool open_log() {
  state::AppState& app = state::app();
  std::optional<std::uint16_t> handle =
      pc::dos::open_file(ListingFileName, pc::OpenMode::WriteOnly);
  if (!handle) {
    handle = pc::dos::create_file(ListingFileName);
  }
  if (!handle) {
    return false;
  }
  app.files.file_handle = *handle;
  pc::dos::seek_file(app.files.file_handle, 0, pc::SeekOrigin::End);
  return true;
}

void close_log() {
  pc::dos::close_file(state::app().files.file_handle);
}

}  // namespace

void log_start() {
  if (!open_log()) {
    return;
  }
  const state::AppState& app = state::app();
  write_part(app.files.file_handle, StartLabel, StartLabelLength);
  write_time_text(app.files.file_handle);
  for (int k = 0; k < 3; ++k) {
    if ((app.menu.comparison_mask & (1 << k)) != 0) {
      write_remark(app.files.file_handle, k);
    }
  }
  close_log();
}

void log_detection(std::uint8_t pattern) {
  if (!open_log()) {
    return;
  }
  const state::AppState& app = state::app();
  write_part(app.files.file_handle, FinishLabel, LineBreakLength);
  write_part(app.files.file_handle, DetectionIndent, sizeof DetectionIndent - 1);
  write_time_text(app.files.file_handle);
  write_remark(app.files.file_handle, pattern - 1);
  close_log();
}

void log_finish() {
  if (!open_log()) {
    return;
  }
  const state::AppState& app = state::app();
  write_part(app.files.file_handle, FinishLabel, FinishLabelLength);
  write_time_text(app.files.file_handle);
  close_log();
}

}  // namespace live
