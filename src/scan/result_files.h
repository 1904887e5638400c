#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/recording_list.h"
#include "common/placed_file.h"

namespace scan {

// Where --output-dir keeps a recording's CSV: its path under the directory, made relative, and
// never leading out of it; none for standard input or a path that would leave it.
std::optional<std::filesystem::path> result_path(const std::string& directory,
                                                 const std::string& recording);

// --output-dir: each recording's CSV in a file of its own, written beside its place and renamed
// into it only once the recording has been read whole, so that a result there is always
// complete. Each problem goes to `problem` as one line.
class ResultFiles final : public block_stream::BlockListener {
 public:
  ResultFiles(std::string directory, const std::vector<block_stream::RecordingEntry>& recordings,
              std::vector<std::string> pattern_names, bool speeds,
              std::function<void(const std::string&)> problem);

  void source_started(const block_stream::SourceStart& start) override;
  void block_compared(const block_stream::ComparedBlock& block) override;
  void source_ended(const block_stream::SourceEnd& end) override;

 private:
  std::string directory_;
  const std::vector<block_stream::RecordingEntry>& recordings_;
  std::vector<std::string> pattern_names_;
  bool speeds_;  // with a column of each pattern's best speed
  std::function<void(const std::string&)> problem_;
  void write_pending();

  std::optional<common::PlacedFile> file_;  // of the recording being read
  std::ostringstream pending_;              // lines not yet written to it
};

}  // namespace scan
