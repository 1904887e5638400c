#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_codes.h"
#include "fftw_yardstick.h"
#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/plain_comparison.h"
#include "kernels/word64_comparison.h"

namespace bench {
namespace {

using Kernel = void (*)(const kernels::ComparisonData&);

// One call per block: the codes are put back before each call, as a new block would bring them.
void run_kernel(benchmark::State& state, Kernel kernel) {
  const BenchCodes codes;
  kernels::EncodedSignal live;
  kernels::EncodedSignal history;
  kernels::SlotStats stats{};
  const kernels::ComparisonData data{live, history, codes.patterns,
                                     kernels::built_agreement_table(), stats};
  for (auto _ : state) {
    live = codes.live;
    history = codes.history;
    kernel(data);
    benchmark::DoNotOptimize(stats);
  }
}

void plain_one_pattern(benchmark::State& state) {
  run_kernel(state, kernels::plain::compare_one_pattern);
}

void word64_patterns(benchmark::State& state) {
  constexpr Kernel Kernels[] = {kernels::word64::compare_one_pattern,
                                kernels::word64::compare_two_patterns,
                                kernels::word64::compare_three_patterns};
  run_kernel(state, Kernels[state.range(0) - 1]);
}

void fast_patterns(benchmark::State& state) {
  constexpr Kernel Kernels[] = {kernels::fast::compare_one_pattern,
                                kernels::fast::compare_two_patterns,
                                kernels::fast::compare_three_patterns};
  host_files::PlanCacheFile plan_cache = host_files::PlanCacheFile::in_user_cache();
  kernels::fast::prepare_fast_comparison(&plan_cache);
  run_kernel(state, Kernels[state.range(0) - 1]);
}

// Refuses to time a yardstick that does not give the kernels' statistics.
void fftw_yardstick(benchmark::State& state) {
  const auto pattern_count = static_cast<std::size_t>(state.range(0));
  const BenchCodes codes;
  FftwYardstick yardstick(codes.patterns);
  kernels::SlotStats stats{};
  kernels::SlotStats expected{};
  kernels::EncodedSignal live = codes.live;
  kernels::EncodedSignal history = codes.history;
  kernels::word64::compare_three_patterns(
      {live, history, codes.patterns, kernels::built_agreement_table(), expected});
  yardstick.compare(codes.history, codes.live, pattern_count, stats);
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    if (stats[slot].sum != expected[slot].sum || stats[slot].min != expected[slot].min ||
        stats[slot].max != expected[slot].max) {
      state.SkipWithError("the yardstick's statistics differ from the kernels'");
      return;
    }
  }
  for (auto _ : state) {
    yardstick.compare(codes.history, codes.live, pattern_count, stats);
    benchmark::DoNotOptimize(stats);
  }
}

constexpr int Repetitions = 5;

BENCHMARK(plain_one_pattern)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(word64_patterns)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(fast_patterns)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(fftw_yardstick)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bench
