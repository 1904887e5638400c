#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "event_outputs/event_output.h"
#include "support/child_process.h"

namespace event_outputs_testing {

// The lines an output logged, safe to read while it logs more.
class LogLines {
 public:
  event_outputs::Log log() {
    return [this](std::string line) {
      std::lock_guard lock(mutex_);
      lines_.push_back(std::move(line));
    };
  }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool has(const std::string& line) const {
    const auto all = lines();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // Waits for `line`.
  bool saw(const std::string& line,
           std::chrono::milliseconds limit = testing_support::Patience) const {
    return testing_support::poll_until([&] { return has(line); }, limit);
  }
  // Lines holding `text`.
  std::vector<std::string> holding(const std::string& text) const {
    std::vector<std::string> found;
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) {
        found.push_back(line);
      }
    }
    return found;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace event_outputs_testing
