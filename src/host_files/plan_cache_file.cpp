#include "host_files/plan_cache_file.h"

#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <system_error>

namespace host_files {

PlanCacheFile PlanCacheFile::in_user_cache() {
  std::filesystem::path cache;
  if (const char* xdg_cache = std::getenv("XDG_CACHE_HOME"); xdg_cache != nullptr && *xdg_cache) {
    cache = xdg_cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    return PlanCacheFile({});
  }
  return PlanCacheFile(cache / "quorvel" / "fftw-wisdom-float");
}

std::string PlanCacheFile::load() {
  if (path_.empty()) {
    return {};
  }
  std::ifstream file(path_);
  std::ostringstream plans;
  plans << file.rdbuf();
  return file ? plans.str() : std::string();
}

// Written beside the target and renamed over it.
void PlanCacheFile::save(const std::string& plans) {
  if (path_.empty()) {
    return;
  }
  std::error_code error;
  std::filesystem::create_directories(path_.parent_path(), error);
  const std::filesystem::path temporary = path_.string() + ".new" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << plans;
    if (!file.flush()) {
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  std::filesystem::rename(temporary, path_, error);
  if (error) {
    std::filesystem::remove(temporary, error);
  }
}

}  // namespace host_files
