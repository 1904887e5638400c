#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace scan_testing {

// What a run of quorvel-scan gave: its exit status and what it printed.
struct ScanRun {
  int status = -1;
  std::string out;
  std::string err;
};

// quorvel-scan with `arguments` (a shell word list), run in `directory` with its measured plans
// kept there. `feed`, when given, is a command whose output is piped into it.
ScanRun run_scan(const std::filesystem::path& directory, const std::string& arguments,
                 const std::string& feed = "");

std::vector<std::string> fields_of(const std::string& line);  // comma-separated

}  // namespace scan_testing
