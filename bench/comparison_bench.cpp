/*
 * Times the same comparison of encoded signals with patterns in several forms, and beside them the
 * transforms and an FFTW correlation that the fast form is judged by. Each benchmark builds its
 * codes from fixed seeds, so runs compare like with like, and does its setup before the timed
 * loop. Those that use the fast form or its transform call prepare_settled_plan first, so the plan
 * is chosen before timing starts. Pattern counts arrive as benchmark arguments set by the
 * registrations at the end, and the lookups in the functions rely on those ranges.
 */
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <span>
#include <utility>
#include <vector>

#include "bench_codes.h"
#include "fftw_yardstick.h"
#include "host_files/plan_cache_file.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/packed_correlation.h"
#include "kernels/plain_comparison.h"
#include "kernels/spectral_correlation.h"
#include "kernels/spectral_plan.h"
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
  // Built once, before live and history hold any codes. The loop refills those same locals in
  // place and reads the results from stats, so all three must stay alive and at the same place
  // while data is in use.
  const kernels::ComparisonData data{live, history, codes.patterns,
                                     kernels::built_agreement_table(), stats};
  for (auto _ : state) {
    // Both copies fall inside the timed loop, so their cost is part of every figure from
    // run_kernel.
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
  // The argument is a pattern count starting at 1, the index starts at 0: 3 picks Kernels[2], the
  // three-pattern form. An argument of 0 or above 3 would read outside the array.
  run_kernel(state, Kernels[state.range(0) - 1]);
}

constexpr Kernel FastKernels[] = {kernels::fast::compare_one_pattern,
                                  kernels::fast::compare_two_patterns,
                                  kernels::fast::compare_three_patterns};

// The plans a long run settles on: the patient plan, from the user's cache once it is there.
void prepare_settled_plan() {
  kernels::fast::prepare_fast_comparison(
      std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  // The double-precision plans too, before the patient planning starts, so that it plans them.
  kernels::spectral::SpectralPlan::instance().wide_transform();
  // Blocks until the patient planning is over; otherwise a plan change could fall in the middle of
  // a measurement.
  kernels::spectral::SpectralPlan::instance().wait_for_patient_plan();
}

void fast_patterns(benchmark::State& state) {
  prepare_settled_plan();
  run_kernel(state, FastKernels[state.range(0) - 1]);
}

// What a block costs the live program: smoothing and encoding it, then the fast comparison.
void fast_block(benchmark::State& state) {
  prepare_settled_plan();
  const Kernel kernel = FastKernels[state.range(0) - 1];
  const BenchCodes codes;
  const kernels::PatternSamples block = random_block();
  kernels::PatternSamples samples;
  kernels::EncodedSignal live;
  kernels::EncodedSignal history;
  kernels::SlotStats stats{};
  const kernels::ComparisonData data{live, history, codes.patterns,
                                     kernels::built_agreement_table(), stats};
  for (auto _ : state) {
    // encode_block works on samples in place, so each pass starts from a fresh copy of the block.
    // The live code needs no such reset, as encode_block writes it anew; history is put back from
    // codes.
    samples = block;
    kernels::encode_block(samples, live);
    history = codes.history;
    kernel(data);
    benchmark::DoNotOptimize(stats);
  }
}

// The floor under the fast form for P patterns: 1 + P bare transforms with the plan it uses.
void transform_floor(benchmark::State& state) {
  prepare_settled_plan();
  // One transform for the block and one for each pattern: an argument of 3 gives 4 transforms per
  // iteration.
  const auto transforms = static_cast<std::size_t>(state.range(0)) + 1;
  // Fetched after prepare_settled_plan, so that it is the settled plan's transform.
  const kernels::spectral::Transform transform =
      kernels::spectral::SpectralPlan::instance().transform();
  const auto input = kernels::spectral::allocate_complex(kernels::spectral::HalfPoints);
  const auto output = kernels::spectral::allocate_complex(kernels::spectral::HalfPoints);
  const BenchCodes codes;
  for (std::size_t point = 0; point < kernels::spectral::HalfPoints; ++point) {
    // The index wraps around, so the live code is reused from its start should there be more
    // points than encoded bytes. Bit 0 sets the real part and bit 1 the imaginary part: a byte of
    // 2 gives {-1, +1}.
    const std::uint8_t byte = codes.live[point % kernels::EncodedBytes];
    input[point] = {(byte & 1) != 0 ? 1.0f : -1.0f, (byte & 2) != 0 ? 1.0f : -1.0f};
  }
  for (auto _ : state) {
    for (std::size_t count = 0; count < transforms; ++count) {
      transform(input.get(), output.get());
    }
    benchmark::DoNotOptimize(output[0]);
  }
}

// The unit the many-pattern figures are given in: one bare transform with the same plan.
void bare_transform(benchmark::State& state) {
  prepare_settled_plan();
  const kernels::spectral::Transform transform =
      kernels::spectral::SpectralPlan::instance().transform();
  const auto input = kernels::spectral::allocate_complex(kernels::spectral::HalfPoints);
  const auto output = kernels::spectral::allocate_complex(kernels::spectral::HalfPoints);
  std::mt19937 generator(5);
  std::uniform_int_distribution<int> sign(0, 1);
  for (std::size_t point = 0; point < kernels::spectral::HalfPoints; ++point) {
    // A braced list is evaluated from left to right, so the real part always takes the first draw
    // and the input is the same on every run.
    input[point] = {sign(generator) != 0 ? 1.0f : -1.0f, sign(generator) != 0 ? 1.0f : -1.0f};
  }
  for (auto _ : state) {
    transform(input.get(), output.get());
    benchmark::DoNotOptimize(output[0]);
  }
}

// The first `count` of 1,000 pseudo-random patterns, prepared once for every benchmark that
// takes them.
const kernels::spectral::PackedPatterns& prepared_patterns(std::size_t count) {
  // Keyed by pattern count, so the runs with 1 and 8 blocks share one preparation. A std::map
  // keeps its elements in place when others are added, which keeps the returned references valid.
  // Nothing locks it, so it must be called from one thread at a time.
  static std::map<std::size_t, kernels::spectral::PackedPatterns> prepared;
  if (const auto known = prepared.find(count); known != prepared.end()) {
    return known->second;
  }
  std::vector<kernels::EncodedSignal> codes(count);
  // The generator restarts for each count, so smaller sets are prefixes of larger ones: the 10
  // patterns of one run are the first 10 of the 100 in another.
  std::mt19937 generator(99);
  std::uniform_int_distribution<int> byte(0, 255);
  for (kernels::EncodedSignal& code : codes) {
    for (std::uint8_t& value : code) {
      value = static_cast<std::uint8_t>(byte(generator));
    }
  }
  return prepared
      .emplace(count, kernels::spectral::PackedPatterns(std::move(codes),
                                                        kernels::spectral::BlockOrder::Consecutive))
      .first->second;
}

// Blocks of pseudo-random codes, each with a history of its own.
std::vector<kernels::EncodedSignal> random_codes(std::size_t count) {
  std::vector<kernels::EncodedSignal> codes(count);
  // A seed other than that of prepared_patterns; with the same one, the first codes would equal
  // the first patterns.
  std::mt19937 generator(31);
  std::uniform_int_distribution<int> byte(0, 255);
  for (kernels::EncodedSignal& code : codes) {
    for (std::uint8_t& value : code) {
      value = static_cast<std::uint8_t>(byte(generator));
    }
  }
  return codes;
}

// P patterns against B blocks in one call, on one thread; the time is per block, and a counter
// gives it per pattern. The marginal cost of a pattern is the difference between two pattern
// counts over the difference of the counts.
void many_patterns(benchmark::State& state) {
  prepare_settled_plan();
  const auto pattern_count = static_cast<std::size_t>(state.range(0));
  const auto block_count = static_cast<std::size_t>(state.range(1));
  const kernels::spectral::PackedPatterns& patterns = prepared_patterns(pattern_count);
  const std::vector<kernels::EncodedSignal> codes = random_codes(block_count + 1);
  std::vector<kernels::spectral::BlockCodes> blocks;
  for (std::size_t block = 0; block < block_count; ++block) {
    // Neighbouring blocks share a code: block 0 takes codes 1 and 0, block 1 takes codes 2 and 1.
    // That is why one code more than the block count is drawn.
    blocks.push_back({codes[block + 1], codes[block]});
  }
  // One entry for each pair of block and pattern: 8 blocks and 1,000 patterns need 8,000.
  std::vector<kernels::ComparisonStats> stats(block_count * pattern_count);
  for (auto _ : state) {
    kernels::fast::compare_patterns_in_blocks(blocks, patterns, kernels::built_agreement_table(),
                                              stats);
    benchmark::DoNotOptimize(stats.data());
  }
  // Read after the loop, when iterations() gives the number of passes done.
  const double blocks_done =
      static_cast<double>(state.iterations()) * static_cast<double>(block_count);
  state.SetItemsProcessed(static_cast<std::int64_t>(blocks_done));
  // kIsRate divides by the elapsed seconds and kInvert turns the result over, leaving microseconds
  // per block. For 1,000 blocks in 0.5 s: 0.001 / 0.5 = 0.002, inverted 500. With 100 patterns,
  // the counter below gives 5.
  state.counters["us_per_block"] = benchmark::Counter(
      blocks_done / 1e6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["us_per_pattern"] =
      benchmark::Counter(blocks_done * static_cast<double>(pattern_count) / 1e6,
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// Refuses to time a yardstick that does not give the kernels' statistics.
void fftw_yardstick(benchmark::State& state) {
  const auto pattern_count = static_cast<std::size_t>(state.range(0));
  const BenchCodes codes;
  FftwYardstick yardstick(codes.patterns);
  kernels::SlotStats stats{};
  kernels::SlotStats expected{};
  // The kernel gets copies, so the codes handed to the yardstick are still the original ones.
  kernels::EncodedSignal live = codes.live;
  kernels::EncodedSignal history = codes.history;
  kernels::word64::compare_three_patterns(
      {live, history, codes.patterns, kernels::built_agreement_table(), expected});
  yardstick.compare(codes.history, codes.live, pattern_count, stats);
  // The reference covers three patterns whatever the argument, so only the slots the yardstick was
  // asked to fill are compared.
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    if (stats[slot].sum != expected[slot].sum || stats[slot].min != expected[slot].min ||
        stats[slot].max != expected[slot].max) {
      state.SkipWithError("the yardstick's statistics differ from the kernels'");
      // SkipWithError only marks the run as failed; the return is what keeps the loop from
      // starting.
      return;
    }
  }
  for (auto _ : state) {
    // The yardstick takes its codes as const, so nothing is put back here, and unlike in
    // run_kernel no copying is timed.
    yardstick.compare(codes.history, codes.live, pattern_count, stats);
    benchmark::DoNotOptimize(stats);
  }
}

constexpr int Repetitions = 5;

BENCHMARK(plain_one_pattern)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
// The range must stay within 1 to 3, the entries the kernel arrays have; the same holds for
// fast_patterns and fast_block.
BENCHMARK(word64_patterns)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(fast_patterns)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(fast_block)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(transform_floor)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
BENCHMARK(bare_transform)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
// Every pairing of the two lists, 8 runs in all; the first value reaches the function as range(0),
// the second as range(1).
BENCHMARK(many_patterns)
    ->ArgsProduct({{1, 10, 100, 1000}, {1, 8}})
    ->ArgNames({"patterns", "blocks"})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);
// At most 3, because the check before the loop has reference statistics for three patterns only.
BENCHMARK(fftw_yardstick)
    ->DenseRange(1, 3)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(Repetitions)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bench
