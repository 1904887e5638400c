/*
 * Runs the scanner through the shell and reads back, once it has ended, the two files its output
 * streams went to.
 */
#include "scan_runs.h"

#include <sys/wait.h>

#include <cstdlib>
#include <sstream>

#include "support/test_files.h"

namespace scan_testing {

ScanRun run_scan(const std::filesystem::path& directory, const std::string& arguments,
                 const std::string& feed) {
  const auto out = directory / "out.txt";
  const auto err = directory / "err.txt";
  // The pipeline follows the cd, so the feed starts in the directory too, and the exit status is
  // the scanner's, not the feed's.
  const std::string command = "cd '" + directory.string() + "' && " +
                              (feed.empty() ? "" : feed + " | ") + "XDG_CACHE_HOME=. '" +
                              QUORVEL_SCAN_PROGRAM + "' " + arguments + " >'" + out.string() +
                              "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, testing_support::read_text(out),
          testing_support::read_text(err)};
}

// "a,,b" gives three fields, the middle one empty; "a," gives only one, as nothing follows its
// last comma.
std::vector<std::string> fields_of(const std::string& line) {
  std::vector<std::string> fields;
  std::istringstream in(line);
  for (std::string field; std::getline(in, field, ',');) {
    fields.push_back(field);
  }
  return fields;
}

}  // namespace scan_testing
