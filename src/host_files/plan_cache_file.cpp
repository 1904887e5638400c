/*
 * Keeps a planner's plans as text in a file chosen by identity: the identity is hashed into the
 * file's name and written out in full as its first line. `load` accepts a file only when that line
 * matches, trying the user's path before the machine's, while `save` writes the user's path alone.
 * A missing or mismatched file comes out as an empty string, just like one without plans.
 */
#include "host_files/plan_cache_file.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

#include "common/placed_file.h"
#include "kernels/spectral_plan.h"

namespace host_files {

namespace {

// The processor's model as the kernel names it; the same on every core of one machine.
std::string processor_model() {
  std::ifstream cpu_info("/proc/cpuinfo");
  std::string line;
  while (std::getline(cpu_info, line)) {
    if (line.starts_with("model name") || line.starts_with("Processor")) {
      if (const std::size_t colon = line.find(':'); colon != std::string::npos) {
        const std::size_t start = line.find_first_not_of(' ', colon + 1);
        // A line "model name : X" gives "X"; with nothing after the colon the model is empty, not
        // the fallback below.
        return start == std::string::npos ? std::string() : line.substr(start);
      }
    }
  }
  return "unknown processor";
}

// A short, stable name for an identity of any length and characters (FNV-1a, 64 bits).
std::string file_name_for(const std::string& identity) {
  std::uint64_t hash = 0xcbf29ce484222325;
  for (const char character : identity) {
    // The cast keeps bytes above 127 from being sign-extended where char is signed, and the
    // product wraps at 64 bits, as the hash intends. Other constants would give other names, and
    // plans already saved would no longer be found.
    hash = (hash ^ static_cast<unsigned char>(character)) * 0x100000001b3;
  }
  char hex[17];
  std::snprintf(hex, sizeof(hex), "%016llx", static_cast<unsigned long long>(hash));
  return std::string("fftw-wisdom-float-") + hex;
}

}  // namespace

std::string PlanCacheFile::this_planner_identity() {
  return kernels::spectral::planner_version() + " on " + processor_model();
}

PlanCacheFile PlanCacheFile::in_user_cache(const std::string& identity,
                                           const std::filesystem::path& machine_directory) {
  // An empty directory must stay empty: joined with the name, it would become a relative path,
  // looked up in the working directory.
  const std::filesystem::path machine_path = machine_directory.empty()
                                                 ? std::filesystem::path()
                                                 : machine_directory / file_name_for(identity);
  std::filesystem::path cache;
  if (const char* xdg_cache = std::getenv("XDG_CACHE_HOME"); xdg_cache != nullptr && *xdg_cache) {
    cache = xdg_cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    // Without a cache directory `save` does nothing, yet `load` can still read the machine's
    // plans.
    return PlanCacheFile({}, identity, machine_path);
  }
  return PlanCacheFile(cache / "quorvel" / file_name_for(identity), identity, machine_path);
}

PlanCacheFile PlanCacheFile::in_directory(const std::filesystem::path& directory,
                                          const std::string& identity) {
  return PlanCacheFile(directory / file_name_for(identity), identity);
}

std::string PlanCacheFile::first_line() const {
  // The newline belongs to the match: without it, a file for "X2" would pass as one for "X".
  return "quorvel plans for " + identity_ + "\n";
}

std::string PlanCacheFile::plans_in(const std::filesystem::path& path) const {
  if (path.empty()) {
    return {};
  }
  std::ifstream file(path);
  std::ostringstream contents;
  contents << file.rdbuf();
  const std::string text = file ? contents.str() : std::string();
  const std::string expected_first_line = first_line();
  if (!text.starts_with(expected_first_line)) {
    return {};
  }
  return text.substr(expected_first_line.size());
}

std::string PlanCacheFile::load() {
  std::string plans = plans_in(path_);
  return plans.empty() ? plans_in(machine_path_) : plans;
}

// Written beside the target and renamed over it.
void PlanCacheFile::save(const std::string& plans) {
  if (path_.empty()) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  common::write_placed_file(path_.string(), first_line() + plans, common::Placement::Replace);
}

}  // namespace host_files
