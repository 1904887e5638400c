#pragma once

#include <filesystem>
#include <string>

#include "kernels/plan_cache.h"

namespace host_files {

// The fast comparison's plans in a file of the user's cache directory
// ($XDG_CACHE_HOME/quorvel, else ~/.cache/quorvel). Plans hold only for the planner's version
// and the processor they were made on, so each pair of them has a file of its own, named after
// it, and the file's first line says which pair it is for: a file whose first line is another's,
// or that is not a plan file at all, is treated as no file, and the next save replaces it. It is
// replaced whole, so that a process reading it while another one saves never sees half a file.
// Failures only cost the next run its planning.
class PlanCacheFile : public kernels::spectral::PlanCache {
 public:
  // The file for `identity` in the user's cache directory; none when the user has no cache
  // directory.
  static PlanCacheFile in_user_cache(const std::string& identity = this_planner_identity());
  PlanCacheFile(std::filesystem::path path, std::string identity)
      : path_(std::move(path)), identity_(std::move(identity)) {}

  // The planner's version and the processor's model, e.g. "fftw-3.3.10-sse2-avx on AMD EPYC".
  static std::string this_planner_identity();

  std::string load() override;
  void save(const std::string& plans) override;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::string first_line() const;

  std::filesystem::path path_;
  std::string identity_;
};

}  // namespace host_files
