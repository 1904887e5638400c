#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "support/test_files.h"

namespace testing_support {

// Each line of `text` parsed as JSON; a line that is not JSON throws, which fails the test.
inline std::vector<nlohmann::json> json_lines(const std::string& text) {
  std::vector<nlohmann::json> parsed;
  for (const std::string& line : lines_of(text)) {
    parsed.push_back(nlohmann::json::parse(line));
  }
  return parsed;
}

}  // namespace testing_support
