#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "host_files/plan_cache_file.h"
#include "kernels/fast_comparison.h"

namespace {

class PlanCacheTest : public ::testing::Test {
 protected:
  PlanCacheTest() {
    std::string pattern = (std::filesystem::temp_directory_path() / "plan-cache-XXXXXX").string();
    directory_ = mkdtemp(pattern.data());
  }
  ~PlanCacheTest() override { std::filesystem::remove_all(directory_); }

  std::vector<std::string> entries(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  std::filesystem::path directory_;
};

TEST_F(PlanCacheTest, SavesWholeFilesInAFolderItMakesAndReadsThemBack) {
  host_files::PlanCacheFile cache(directory_ / "made" / "plans");
  EXPECT_EQ(cache.load(), "");  // nothing yet
  cache.save("first plans");
  cache.save("second");
  EXPECT_EQ(cache.load(), "second");
  EXPECT_EQ(entries(directory_ / "made"), std::vector<std::string>{"plans"});  // nothing beside
}

TEST_F(PlanCacheTest, AnUnwritablePlaceCostsNothingButThePlans) {
  std::ofstream(directory_ / "file") << "not a folder";
  host_files::PlanCacheFile cache(directory_ / "file" / "plans");
  cache.save("plans");
  EXPECT_EQ(cache.load(), "");
  host_files::PlanCacheFile nowhere{std::filesystem::path()};
  nowhere.save("plans");
  EXPECT_EQ(nowhere.load(), "");
}

TEST_F(PlanCacheTest, LivesInTheUsersCacheDirectory) {
  const char* home = std::getenv("HOME");
  const std::string saved_home = home != nullptr ? home : "";
  setenv("XDG_CACHE_HOME", directory_.c_str(), 1);
  EXPECT_EQ(host_files::PlanCacheFile::in_user_cache().path(),
            directory_ / "quorvel" / "fftw-wisdom-float");
  setenv("XDG_CACHE_HOME", "", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(host_files::PlanCacheFile::in_user_cache().path(),
            "/home/someone/.cache/quorvel/fftw-wisdom-float");
  unsetenv("HOME");
  EXPECT_TRUE(host_files::PlanCacheFile::in_user_cache().path().empty());
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", saved_home.c_str(), 1);
}

// Counts the saves that the planner asks for.
class CountingCache : public kernels::spectral::PlanCache {
 public:
  explicit CountingCache(std::filesystem::path path) : file_(std::move(path)) {}
  std::string load() override { return file_.load(); }
  void save(const std::string& plans) override {
    ++saves;
    file_.save(plans);
  }
  int saves = 0;

 private:
  host_files::PlanCacheFile file_;
};

// The transform is planned once per process, so each run is a child process of its own (this
// process never plans): the first measures and saves, the second starts from what was saved and
// has nothing to add.
TEST_F(PlanCacheTest, ThePlannerSavesWhatItMeasuredAndLaterRunsStartFromIt) {
  const std::filesystem::path path = directory_ / "plans";
  const auto plan_with_cache = [&path] {
    CountingCache cache(path);
    kernels::fast::prepare_fast_comparison(&cache);
    std::exit(cache.saves);
  };
  EXPECT_EXIT(plan_with_cache(), ::testing::ExitedWithCode(1), "");
  EXPECT_FALSE(host_files::PlanCacheFile(path).load().empty());
  EXPECT_EXIT(plan_with_cache(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
