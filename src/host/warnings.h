#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace host {

// What the person running Quorvel should know that stops nothing (an audio device that did not
// open, so an input is silent; a file of the PC that could not be saved). A front end shows the
// lines while the program runs, beside the PC's screen and never on it; main repeats them on
// standard error once the terminal is back. Safe from any thread.
class Warnings {
 public:
  void add(std::string line);
  // The lines so far, and how many have ever been added, so a front end can tell news.
  std::vector<std::string> lines() const;
  std::size_t count() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace host
