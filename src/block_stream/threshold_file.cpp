/*
 * Turns lines of a name and a number into one threshold per requested pattern, and writes the same
 * form back. Reading first gathers the whole file into a map, stopping at the first malformed or
 * repeated line, and only then walks the requested names, so the result follows their order and
 * not the file's. Names found on one side only become notes, not failures.
 */
#include "block_stream/threshold_file.h"

#include <fstream>
#include <map>
#include <sstream>

#include "block_stream/detection_options.h"

namespace block_stream {

namespace {

using ThresholdsResult = common::Result<NamedThresholds>;

// The line's name and threshold, or false when it is not of that form; blanks about either are
// not part of it.
bool split_line(std::string_view line, std::string& name, unsigned& threshold) {
  // Both searches must find a character, which holds because the caller has already skipped lines
  // of nothing but blanks. Splitting at the last blank lets a name hold blanks itself: "door bell
  // 40" gives "door bell" and 40.
  line.remove_prefix(line.find_first_not_of(" \t"));
  line.remove_suffix(line.size() - 1 - line.find_last_not_of(" \t"));
  const std::size_t blank = line.find_last_of(" \t");
  if (blank == std::string_view::npos) {
    return false;
  }
  const auto value = parse_threshold_list(line.substr(blank + 1));
  const std::size_t name_end = line.find_last_not_of(" \t", blank);
  // A list of several thresholds is refused here, since a line gives exactly one.
  if (!value || value->size() != 1 || name_end == std::string_view::npos) {
    return false;
  }
  name = std::string(line.substr(0, name_end + 1));
  threshold = value->front();
  return true;
}

}  // namespace

ThresholdsResult read_threshold_file(const std::string& path, std::span<const std::string> names,
                                     unsigned default_threshold) {
  std::ifstream file(path);
  if (!file) {
    return ThresholdsResult::failure("cannot read the thresholds in " + path);
  }
  std::map<std::string, unsigned> named;
  std::string line;
  for (std::size_t number = 1; std::getline(file, line); ++number) {
    if (!line.empty() && line.back() == '\r') {
      line.pop_back();
    }
    if (line.find_first_not_of(" \t") == std::string::npos || line.starts_with('#')) {
      continue;
    }
    std::string name;
    unsigned threshold = 0;
    if (!split_line(line, name, threshold)) {
      return ThresholdsResult::failure(path + " line " + std::to_string(number) +
                                       " is not NAME THRESHOLD (a threshold from 0 to 99)");
    }
    if (!named.emplace(name, threshold).second) {
      return ThresholdsResult::failure(path + " line " + std::to_string(number) +
                                       " names the pattern " + name + " a second time");
    }
  }
  // The loop ends alike at the end of the file and at a failed read; only the latter sets bad(),
  // and a partial list must not pass for a complete one.
  if (file.bad()) {
    return ThresholdsResult::failure("cannot read the thresholds in " + path);
  }
  NamedThresholds result;
  for (const std::string& name : names) {
    const auto found = named.find(name);
    if (found == named.end()) {
      result.thresholds.push_back(default_threshold);
      result.notes.push_back("the pattern " + name + " is not in " + path + ": threshold " +
                             std::to_string(default_threshold));
      continue;
    }
    result.thresholds.push_back(found->second);
    // Names that are taken leave the map, so what remains for the last loop is what no pattern
    // asked for.
    named.erase(found);
  }
  for (const auto& [name, threshold] : named) {
    result.notes.push_back(path + " names " + name +
                           ", which is no pattern of this run: " + "passed over");
  }
  return result;
}

// `thresholds` must have an entry for each name, as it is indexed by the name's position.
std::string threshold_file_text(std::span<const std::string> names,
                                std::span<const unsigned> thresholds) {
  std::ostringstream text;
  text << ThresholdFileHeading << '\n';
  for (std::size_t pattern = 0; pattern < names.size(); ++pattern) {
    text << names[pattern] << ' ' << thresholds[pattern] << '\n';
  }
  return text.str();
}

}  // namespace block_stream
