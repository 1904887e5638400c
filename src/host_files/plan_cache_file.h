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
//
// Where the user has no plans of their own, the machine's are read: those that `quorvel-scan
// --make-plans` keeps in MachinePlansDirectory, which the package makes at install.
inline constexpr const char* MachinePlansDirectory = "/var/cache/quorvel";

class PlanCacheFile : public kernels::spectral::PlanCache {
 public:
  // The file for `identity` in the user's cache directory, with the one in `machine_directory`
  // (none: empty) read where it holds no plans; none when the user has no cache directory.
  static PlanCacheFile in_user_cache(
      const std::string& identity = this_planner_identity(),
      const std::filesystem::path& machine_directory = MachinePlansDirectory);
  // The file for `identity` in `directory`, and no other.
  static PlanCacheFile in_directory(const std::filesystem::path& directory,
                                    const std::string& identity = this_planner_identity());
  PlanCacheFile(std::filesystem::path path, std::string identity,
                std::filesystem::path machine_path = {})
      : path_(std::move(path)),
        identity_(std::move(identity)),
        machine_path_(std::move(machine_path)) {}

  // The planner's version and the processor's model, e.g. "fftw-3.3.10-sse2-avx on AMD EPYC".
  static std::string this_planner_identity();

  std::string load() override;
  void save(const std::string& plans) override;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::string first_line() const;
  // The plans in the file at `path`; empty when it holds none for this identity.
  std::string plans_in(const std::filesystem::path& path) const;

  std::filesystem::path path_;
  std::string identity_;
  std::filesystem::path machine_path_;  // read where `path_` holds no plans
};

}  // namespace host_files
