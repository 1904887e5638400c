#include "scan/output_guard.h"

#include <sys/stat.h>

#include <fstream>
#include <string_view>

#include "block_stream/threshold_file.h"
#include "common/shown_text.h"

namespace scan {

namespace {

// What the first bytes of each kind of output are: a JSON object per line, a PNG or an SVG
// picture, the calibration's thresholds.
bool looks_like(OutputKind kind, std::string_view head) {
  switch (kind) {
    case OutputKind::Events:
      return head.starts_with("{\"");
    case OutputKind::Picture:
      return head.starts_with("\x89PNG\r\n") || head.starts_with("<?xml") ||
             head.starts_with("<svg");
    case OutputKind::Thresholds:
      return head.starts_with(block_stream::ThresholdFileHeading.substr(0, 8));
  }
  return false;
}

std::string first_bytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::string head(32, '\0');
  file.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(file.gcount()));
  return head;
}

}  // namespace

common::Result<void> output_allowed(const std::string& option, const std::string& path,
                                    OutputKind kind, const std::vector<std::string>& inputs,
                                    bool force) {
  struct stat output {};
  if (path == "-" || ::stat(path.c_str(), &output) != 0) {
    return {};
  }
  const std::string shown = common::quoted(path, '"', common::MostShownPathBytes);
  for (const std::string& input : inputs) {
    struct stat read {};
    if (input != "-" && ::stat(input.c_str(), &read) == 0 && read.st_dev == output.st_dev &&
        read.st_ino == output.st_ino) {
      return common::Failure{option + " " + shown +
                             " is one of the files read: it would be overwritten"};
    }
  }
  // An empty file is what a run stopped before its first line leaves.
  if (!force && S_ISREG(output.st_mode) && output.st_size > 0 &&
      !looks_like(kind, first_bytes(path))) {
    return common::Failure{
        option + " " + shown +
        " exists and is not such an output of quorvel-scan: --force replaces it"};
  }
  return {};
}

}  // namespace scan
