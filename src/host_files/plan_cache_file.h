#pragma once

#include <filesystem>
#include <string>

#include "kernels/plan_cache.h"

namespace host_files {

// The fast comparison's plans in a file of the user's cache directory
// ($XDG_CACHE_HOME/quorvel, else ~/.cache/quorvel), replaced whole so that a process reading it
// while another one saves never sees half a file. Failures only cost the next run its planning.
class PlanCacheFile : public kernels::spectral::PlanCache {
 public:
  // The file in the user's cache directory; none when the user has no cache directory.
  static PlanCacheFile in_user_cache();
  explicit PlanCacheFile(std::filesystem::path path) : path_(std::move(path)) {}

  std::string load() override;
  void save(const std::string& plans) override;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace host_files
