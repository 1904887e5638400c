#include <gtest/gtest.h>
#include <stdlib.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/packed_correlation.h"
#include "kernels/spectral_plan.h"
#include "kernels/word64_comparison.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

const std::string Identity = "fftw-test on a test processor";

class PlanCacheTest : public ::testing::Test {
 protected:
  std::vector<std::string> entries(const std::filesystem::path& folder) const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      names.push_back(entry.path().filename().string());
    }
    return names;
  }

  const testing_support::ScratchDirectory scratch_;
  const std::filesystem::path directory_ = scratch_.path();
};

TEST_F(PlanCacheTest, SavesWholeFilesInAFolderItMakesAndReadsThemBack) {
  host_files::PlanCacheFile cache(directory_ / "made" / "plans", Identity);
  EXPECT_EQ(cache.load(), "");  // nothing yet
  cache.save("first plans");
  cache.save("second");
  EXPECT_EQ(cache.load(), "second");
  EXPECT_EQ(entries(directory_ / "made"), std::vector<std::string>{"plans"});  // nothing beside
  EXPECT_EQ(testing_support::read_text(directory_ / "made" / "plans"),
            "quorvel plans for " + Identity + "\nsecond");
}

TEST_F(PlanCacheTest, AnUnwritablePlaceCostsNothingButThePlans) {
  // The temporary stream is closed at the end of the statement. A regular file now stands where
  // the cache needs a folder.
  std::ofstream(directory_ / "file") << "not a folder";
  host_files::PlanCacheFile cache(directory_ / "file" / "plans", Identity);
  cache.save("plans");
  EXPECT_EQ(cache.load(), "");
  // An empty path is what in_user_cache gives when it finds no home, so saving and loading must
  // cope with it.
  host_files::PlanCacheFile nowhere{std::filesystem::path(), Identity};
  nowhere.save("plans");
  EXPECT_EQ(nowhere.load(), "");
}

// A file that is not this planner's and processor's is no file: another's, an empty or damaged
// one, or something else altogether.
TEST_F(PlanCacheTest, AFileOfAnotherPlannerOrProcessorOrNoPlanFileIsIgnored) {
  const std::string ours = "quorvel plans for " + Identity + "\n";
  // The last case passes its length of 7 because it contains a zero byte, where a plain literal
  // would stop. It is written in two pieces because the E would otherwise be read as another
  // hexadecimal digit of \x7f.
  const std::string cases[] = {
      "quorvel plans for fftw-test on another processor\n(plans)",
      "quorvel plans for fftw-other on a test processor\n(plans)",
      "",
      ours.substr(0, ours.size() - 1),  // cut short in the first line
      "(fftw-3.3.10 fftwf_wisdom\n)",   // the planner's text alone
      std::string("\x7f"
                  "ELF\0\x01\x02",
                  7),
  };
  const std::filesystem::path path = directory_ / "plans";
  host_files::PlanCacheFile cache(path, Identity);
  for (const std::string& text : cases) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    EXPECT_EQ(cache.load(), "") << text;
  }
  // The same path with a proper first line is accepted, which shows that the refusals above came
  // from the contents.
  std::ofstream(path, std::ios::trunc) << ours << "(plans)";
  EXPECT_EQ(cache.load(), "(plans)");
}

TEST_F(PlanCacheTest, LivesInTheUsersCacheDirectoryInAFileOfEachPlannerAndProcessor) {
  const char* home = std::getenv("HOME");
  // Copied into a string because the setenv calls below may invalidate the pointer that getenv
  // returned.
  const std::string saved_home = home != nullptr ? home : "";
  setenv("XDG_CACHE_HOME", directory_.c_str(), 1);
  const std::filesystem::path path = host_files::PlanCacheFile::in_user_cache(Identity).path();
  EXPECT_EQ(path.parent_path(), directory_ / "quorvel");
  EXPECT_TRUE(path.filename().string().starts_with("fftw-wisdom-float-")) << path;
  EXPECT_EQ(host_files::PlanCacheFile::in_user_cache(Identity).path(), path);
  EXPECT_NE(host_files::PlanCacheFile::in_user_cache(Identity + " 2").path(), path);
  EXPECT_NE(host_files::PlanCacheFile::in_user_cache().path(), path);
  // An empty XDG_CACHE_HOME counts as not set, so the path falls back to .cache under HOME with
  // the same file name.
  setenv("XDG_CACHE_HOME", "", 1);
  setenv("HOME", "/home/someone", 1);
  EXPECT_EQ(host_files::PlanCacheFile::in_user_cache(Identity).path(),
            "/home/someone/.cache/quorvel" / path.filename());
  // With neither variable giving a folder, the path is empty.
  unsetenv("HOME");
  EXPECT_TRUE(host_files::PlanCacheFile::in_user_cache().path().empty());
  unsetenv("XDG_CACHE_HOME");
  setenv("HOME", saved_home.c_str(), 1);
}

// A user without plans of their own reads the machine's (made at install); their own, once
// saved, come first, and a save never touches the machine's.
TEST_F(PlanCacheTest, AUserWithoutPlansReadsTheMachinesAndSavesTheirOwn) {
  const std::filesystem::path machine = directory_ / "machine";
  host_files::PlanCacheFile::in_directory(machine, Identity).save("(machine plans)");
  setenv("XDG_CACHE_HOME", (directory_ / "user").c_str(), 1);
  host_files::PlanCacheFile cache = host_files::PlanCacheFile::in_user_cache(Identity, machine);
  EXPECT_EQ(cache.load(), "(machine plans)");
  EXPECT_EQ(host_files::PlanCacheFile::in_user_cache(Identity + " 2", machine).load(), "");
  EXPECT_EQ(host_files::PlanCacheFile::in_user_cache(Identity, {}).load(), "");
  cache.save("(user plans)");
  EXPECT_EQ(cache.load(), "(user plans)");
  EXPECT_EQ(host_files::PlanCacheFile::in_directory(machine, Identity).load(), "(machine plans)");
  EXPECT_EQ(cache.path().parent_path(), directory_ / "user" / "quorvel");
  unsetenv("XDG_CACHE_HOME");
}

TEST(PlannerIdentity, NamesThePlannerVersionAndTheProcessor) {
  const std::string identity = host_files::PlanCacheFile::this_planner_identity();
  EXPECT_TRUE(identity.starts_with(kernels::spectral::planner_version() + " on ")) << identity;
  // The 4 is the length of " on ", so something must follow it.
  EXPECT_GT(identity.size(), kernels::spectral::planner_version().size() + 4) << identity;
}

// Counts the saves that the planner asks for.
class CountingCache : public kernels::spectral::PlanCache {
 public:
  explicit CountingCache(std::filesystem::path path) : file_(std::move(path), Identity) {}
  std::string load() override { return file_.load(); }
  void save(const std::string& plans) override {
    ++saves;
    file_.save(plans);
  }
  // Atomic because saves can come from the patient planner while the test's own threads are
  // running.
  std::atomic<int> saves = 0;

 private:
  host_files::PlanCacheFile file_;
};

// Keeps the low eight bits of each number drawn. The generator moves on with each call, so
// successive codes differ, while a fixed seed repeats them from run to run.
kernels::EncodedSignal random_code(std::mt19937& generator) {
  kernels::EncodedSignal code;
  for (std::uint8_t& byte : code) {
    byte = static_cast<std::uint8_t>(generator());
  }
  return code;
}

// Three patterns against a stream, in both precisions (slots and packed), on several threads at
// once for as long as the patient planner works and a little after it switched plans: the
// statistics never change.
bool comparisons_agree_while_the_plans_improve(const kernels::spectral::SpectralPlan& plan) {
  std::mt19937 generator(12);
  const kernels::EncodedSignal history = random_code(generator);
  const kernels::EncodedSignal live = random_code(generator);
  const kernels::PatternCodes patterns = {random_code(generator), random_code(generator),
                                          random_code(generator)};
  // Packed before the first comparison, so that the planner plans the double precision too.
  const kernels::spectral::PackedPatterns packed({patterns.begin(), patterns.end()});
  const auto compare = [&](void (*kernel)(const kernels::ComparisonData&)) {
    kernels::EncodedSignal live_code = live;
    kernels::EncodedSignal history_code = history;
    kernels::SlotStats stats{};
    kernel({live_code, history_code, patterns, kernels::built_agreement_table(), stats});
    return stats;
  };
  const auto compare_packed = [&] {
    kernels::SlotStats stats{};
    kernels::fast::compare_patterns(live, history, packed, kernels::built_agreement_table(), stats);
    return stats;
  };
  const kernels::SlotStats expected = compare(kernels::word64::compare_three_patterns);
  std::atomic<bool> agree = true;
  std::vector<std::thread> threads;
  // Waited for, the planner runs at the normal priority: on a busy machine it would never get
  // the idle time it takes otherwise.
  threads.emplace_back([&plan] { plan.wait_for_patient_plan(); });
  for (int thread = 0; thread < 3; ++thread) {
    threads.emplace_back([&] {
      int after_switch = 0;
      while (after_switch < 3) {
        after_switch += plan.patient_plan_in_use() ? 1 : 0;
        if (compare(kernels::fast::compare_three_patterns) != expected ||
            compare_packed() != expected) {
          agree = false;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  return agree;
}

// The transforms are planned once per process, so each run is a child process of its own (this
// process never plans). The first run measures and saves at once, then measures the double
// precision for packed patterns and saves, then plans both patiently beside comparisons on
// several threads and saves again; the next run starts with the patient plans and has nothing to
// add. The measured plans the patient ones replaced are still there at the exit (a sanitizer
// build's leak check sees them).
TEST_F(PlanCacheTest, APatientPlanReplacesTheMeasuredOneAndIsThereAtTheNextStart) {
  const std::filesystem::path path = directory_ / "plans";
  const auto run = [this, &path](const char* name) {
    auto cache = std::make_shared<CountingCache>(path);
    kernels::fast::prepare_fast_comparison(cache);
    const kernels::spectral::SpectralPlan& plan = kernels::spectral::SpectralPlan::instance();
    std::ofstream(directory_ / (std::string(name) + "-start")) << plan.description();
    const int saves_before_patient_plan = cache->saves;
    const bool agree = comparisons_agree_while_the_plans_improve(plan);
    plan.wait_for_patient_plan();
    std::ofstream(directory_ / (std::string(name) + "-end")) << plan.description();
    std::exit(!agree ? 100 : 10 * saves_before_patient_plan + cache->saves);
  };
  EXPECT_EXIT(run("first"), ::testing::ExitedWithCode(13), "");
  EXPECT_EXIT(run("second"), ::testing::ExitedWithCode(0), "");
  const std::string patient_plan = testing_support::read_text(directory_ / "first-end");
  EXPECT_FALSE(patient_plan.empty());
  EXPECT_EQ(testing_support::read_text(directory_ / "second-start"), patient_plan);
  EXPECT_EQ(testing_support::read_text(directory_ / "second-end"), patient_plan);
}

// A plan made before any cache was given (patterns prepared before the cache was handed in)
// is kept in the first cache given after, and the next run measures nothing.
TEST_F(PlanCacheTest, APlanMadeBeforeTheCacheIsKeptInTheCacheGivenLater) {
  const std::filesystem::path path = directory_ / "plans";
  const auto run = [&path](bool cache_first) {
    CountingCache cache(path);
    if (!cache_first) {
      kernels::spectral::SpectralPlan::instance();
    }
    kernels::spectral::SpectralPlan::instance(&cache);
    kernels::spectral::SpectralPlan::instance(&cache);  // once is enough
    std::exit(cache.saves);
  };
  EXPECT_EXIT(run(false), ::testing::ExitedWithCode(1), "");
  EXPECT_EXIT(run(true), ::testing::ExitedWithCode(0), "");
}

// Measuring the double-precision plans takes seconds: a process that compares only the slots'
// patterns, as the live program does, never spends them, and one that packs patterns measures
// them and keeps them with the others.
TEST_F(PlanCacheTest, DoublePrecisionPlansAreMeasuredOnlyWherePatternsArePacked) {
  const std::filesystem::path path = directory_ / "plans";
  const auto run = [&path](bool packs_patterns) {
    auto cache = std::make_shared<CountingCache>(path);
    kernels::fast::prepare_fast_comparison(cache);
    std::mt19937 generator(21);
    if (packs_patterns) {
      const kernels::spectral::PackedPatterns patterns(
          {random_code(generator), random_code(generator), random_code(generator)});
    }
    kernels::EncodedSignal live = random_code(generator);
    kernels::EncodedSignal history = random_code(generator);
    const kernels::PatternCodes codes = {random_code(generator), random_code(generator),
                                         random_code(generator)};
    kernels::SlotStats stats{};
    kernels::fast::compare_three_patterns(
        {live, history, codes, kernels::built_agreement_table(), stats});
    // The double-precision planner's entries, "(fftw_...", beside the single-precision
    // planner's "(fftwf_..." (either planner's heading is there with or without entries).
    const std::string plans = host_files::PlanCacheFile(path, Identity).load();
    std::exit(plans.find("(fftw_") != std::string::npos ? 1 : 0);
  };
  EXPECT_EXIT(run(false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(run(true), ::testing::ExitedWithCode(1), "");
}

TEST_F(PlanCacheTest, DamagedPlansAreMeasuredAgainAndReplaced) {
  const std::filesystem::path path = directory_ / "plans";
  // The first line is valid, so the cache hands the text on and it is the planner that has to
  // reject it.
  std::ofstream(path) << "quorvel plans for " << Identity << "\n(fftw-3.3.10 fftwf_wisdom #x1234\n";
  const auto run = [&path] {
    CountingCache cache(path);
    kernels::spectral::SpectralPlan::instance(&cache);
    std::exit(cache.saves);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
  EXPECT_TRUE(host_files::PlanCacheFile(path, Identity).load().starts_with("(fftw-"));
  // No save in this second child means that it could use the plans its predecessor wrote.
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
