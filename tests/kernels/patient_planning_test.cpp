#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "kernels/agreement_table.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/packed_correlation.h"
#include "kernels/plan_cache.h"
#include "kernels/spectral_correlation.h"

namespace kernels {
namespace {

class EmptyCache : public spectral::PlanCache {
 public:
  std::string load() override { return {}; }
  void save(const std::string&) override {}
};

// How many of this process's threads run only when no other thread wants the processor.
int idle_threads() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) {
    if (sched_getscheduler(std::stoi(entry.path().filename().string())) == SCHED_IDLE) {
      ++count;
    }
  }
  return count;
}

// Patient planning takes seconds of a processor: a program that has not compared yet (the live
// program at its menu) must not spend them, and a program that compares must not lose a core to
// them. The transform is planned once per process, so the run is a process of its own.
TEST(PatientPlanning, StartsWithTheFirstComparisonAtTheLowestPriority) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto run = [] {
    fast::prepare_fast_comparison(std::make_shared<EmptyCache>());
    EncodedSignal live;
    live.fill(0x5A);
    const EncodedSignal history{};
    const spectral::PackedPatterns patterns({live});
    const int before_comparing = idle_threads();
    std::vector<ComparisonStats> stats(1);
    fast::compare_patterns(live, history, patterns, built_agreement_table(), stats);
    // Tens: idle threads before the first comparison; units: after it.
    std::_Exit(10 * before_comparing + idle_threads());
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
}

}  // namespace
}  // namespace kernels
