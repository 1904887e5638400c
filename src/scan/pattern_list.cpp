/*
 * Turns the values of --pattern into named paths, and those of --threshold into one number per
 * pattern. Names are compared only once the whole list is gathered, so that a clash between a
 * directory's entry and a separate value is found too. The first error ends either function and is
 * returned in place of a list.
 */
#include "scan/pattern_list.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <system_error>

#include "block_stream/pattern_directory.h"

namespace scan {

namespace {

namespace fs = std::filesystem;

using PatternsResult = common::Result<std::vector<NamedPattern>>;

std::string stem_of(const std::string& path) {
  return fs::path(path).stem().string();
}

}  // namespace

PatternsResult list_patterns(std::span<const std::string> given) {
  std::vector<NamedPattern> patterns;
  for (const std::string& value : given) {
    std::error_code error;
    const std::size_t equals = value.find('=');
    // A path that exists comes first: with a file "a=b.wav" on disk the value is one pattern named
    // "a=b"; without it, "b.wav" is named "a".
    if (!fs::exists(value, error) && equals != std::string::npos) {
      if (equals == 0) {
        return PatternsResult::failure("--pattern " + value + " has an empty name before its =");
      }
      patterns.push_back({value.substr(0, equals), value.substr(equals + 1)});
    } else if (fs::is_directory(value, error)) {
      auto entries = block_stream::pattern_files_in(value);
      if (!entries) {
        return entries.failure();
      }
      for (std::string& path : *entries) {
        patterns.push_back({stem_of(path), std::move(path)});
      }
    } else {
      patterns.push_back({stem_of(value), value});
    }
    // A path that ends in "/" and does not exist has an empty stem.
    if (patterns.back().name.empty()) {
      return PatternsResult::failure("the pattern " + patterns.back().path +
                                     " has no name: name it with --pattern=NAME=FILE");
    }
  }
  // The map points into `patterns`, which must not grow from here on. A name keeps its first
  // holder, so the message can give both paths.
  std::map<std::string, const NamedPattern*> named;
  for (const NamedPattern& pattern : patterns) {
    const auto [known, added] = named.emplace(pattern.name, &pattern);
    if (!added) {
      return PatternsResult::failure("two patterns are named " + pattern.name + " (" +
                                     known->second->path + " and " + pattern.path +
                                     "): name one of them with --pattern=NAME=FILE");
    }
  }
  return patterns;
}

common::Result<std::vector<unsigned>> thresholds_per_pattern(std::span<const unsigned> given,
                                                             std::size_t pattern_count) {
  // One threshold of 90 for three patterns becomes 90, 90, 90; two for three are refused.
  if (given.size() == 1) {
    return std::vector<unsigned>(pattern_count, given.front());
  }
  if (given.size() != pattern_count) {
    return common::Result<std::vector<unsigned>>::failure(
        "--threshold gives " + std::to_string(given.size()) + " thresholds for " +
        std::to_string(pattern_count) + (pattern_count == 1 ? " pattern" : " patterns") +
        ": give one for all or one per pattern");
  }
  return std::vector<unsigned>(given.begin(), given.end());
}

}  // namespace scan
