// What quorvel-scan's speed tolerance costs: blocks compared per second on one thread, each
// block smoothed, encoded and compared with every pattern (and with tolerance, every variant of
// it), for tolerances of 0 (the patterns alone), 1 % and 2 % and one or three patterns.
#include <benchmark/benchmark.h>

#include <array>
#include <memory>
#include <vector>

#include "bench_codes.h"
#include "block_stream/block_statistics.h"
#include "block_stream/first_history.h"
#include "block_stream/speed_variants.h"
#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/fast_comparison.h"
#include "kernels/spectral_plan.h"

namespace bench {
namespace {

// range(0): the tolerance in hundredths of a percent; range(1): the number of patterns.
void scan_block(benchmark::State& state) {
  kernels::fast::prepare_fast_comparison(
      std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  kernels::spectral::SpectralPlan::instance().wait_for_patient_plan();
  const double tolerance_percent = static_cast<double>(state.range(0)) / 100;
  const auto pattern_count = static_cast<std::size_t>(state.range(1));
  std::vector<kernels::PatternSamples> pattern_samples;
  block_stream::PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
    kernels::PatternSamples samples = random_block();
    samples[pattern] = static_cast<std::uint8_t>(samples[pattern] + 1);  // three different ones
    pattern_samples.push_back(samples);
    kernels::encode_block(samples, patterns.codes[pattern]);
  }
  patterns.count = pattern_count;
  const block_stream::SpeedVariants variants = block_stream::prepare_speed_variants(
      pattern_samples, patterns.agreement_table, tolerance_percent);
  const kernels::EncodedSignal history = block_stream::first_history_code();
  // As the scanner goes: a run of blocks encoded, then compared with every variant group by
  // group, or one by one with the patterns alone.
  constexpr std::size_t Run = block_stream::BlocksPerVariantRun;
  const kernels::PatternSamples block = random_block();
  kernels::PatternSamples samples;
  std::array<kernels::EncodedSignal, Run> lives;
  std::array<block_stream::BlockCodes, Run> blocks;
  std::array<block_stream::VariantComparison, Run> best;
  for (std::size_t at = 0; at < Run; ++at) {
    blocks[at] = {&history, &lives[at]};
  }
  for (auto _ : state) {
    for (kernels::EncodedSignal& live : lives) {
      samples = block;
      kernels::encode_block(samples, live);
    }
    if (tolerance_percent == 0) {
      for (const kernels::EncodedSignal& live : lives) {
        benchmark::DoNotOptimize(
            block_stream::compare_block(kernels::KernelForm::Fast, patterns, history, live));
      }
    } else {
      block_stream::compare_blocks_at_speeds(kernels::KernelForm::Fast, variants, blocks, best);
      benchmark::DoNotOptimize(best);
    }
  }
  state.counters["blocks_per_s"] =
      benchmark::Counter(Run, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["variants"] = static_cast<double>(variants.speeds_percent.size());
}

BENCHMARK(scan_block)
    ->ArgsProduct({{0, 100, 200}, {1, 3}})
    ->ArgNames({"tolerance_hundredths", "patterns"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bench
