/*
 * Filters an earlier run's JSON Lines file in memory, copying the whole lines of finished
 * recordings to a new text, and replaces the file only when something was dropped.
 */
#include "scan/resumed_events.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>

#include "common/json_text.h"
#include "common/placed_file.h"

namespace scan {

common::Result<void> keep_finished_events(const std::string& path,
                                          const std::vector<std::string>& finished) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return {};  // nothing yet: the run starts it
  }
  std::ostringstream whole;
  whole << file.rdbuf();
  const std::string text = whole.str();
  // Each event line begins with its recording's name, written as here.
  std::vector<std::string> starts;
  for (const std::string& recording : finished) {
    starts.push_back("{\"file\":" + common::json_string(recording) + ",");
  }
  std::string kept;
  // `at` stands at the start of a line, and the view keeps the newline, so kept lines join up
  // unchanged: with only B finished, lines A, B and an unended C leave B and its newline.
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      break;  // cut short by a stop
    }
    const std::string_view line(text.data() + at, end + 1 - at);
    for (const std::string& start : starts) {
      if (line.starts_with(start)) {
        kept.append(line);
        break;
      }
    }
    at = end + 1;
  }
  // Equal texts mean nothing was dropped, an empty file included, so no rewrite is needed.
  if (kept == text) {
    return {};
  }
  if (const int error = common::write_placed_file(path, kept, common::Placement::Replace);
      error != 0) {
    return common::Failure{"cannot keep the finished recordings' events in " + path + ": " +
                           std::strerror(error)};
  }
  return {};
}

}  // namespace scan
