// What quorvel-scan's speed tolerance costs: blocks compared per second on one thread, each
// block smoothed, encoded and compared with every pattern (and with tolerance, its variants as
// the search goes: every one, or coarse to fine), for tolerances of 0 (the patterns alone), 1 %,
// 2 % and 5 % and one, three or 100 patterns. The patterns are sounds of sound-theme-freedesktop
// repeated to fill 3 s (how far apart the coarse speeds lie depends on the sound); the block
// holds none of them, the common case.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench_codes.h"
#include "block_stream/block_statistics.h"
#include "block_stream/first_history.h"
#include "block_stream/speed_variants.h"
#include "host_files/plan_cache_file.h"
#include "host_files/sample_format.h"
#include "host_files/sound_file_decoder.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/fast_comparison.h"
#include "kernels/spectral_plan.h"

namespace bench {
namespace {

constexpr const char* ThemeFolder = "/usr/share/sounds/freedesktop/stereo/";

// A sound of the theme repeated to fill 3 s at 0.9 of full scale, as the card records it, from
// `offset_third` thirds into it.
kernels::PatternSamples theme_pattern(const std::string& path, std::size_t offset_third = 0) {
  auto decoder = host_files::SoundFileDecoder::open(path);
  if (!decoder) {
    throw std::runtime_error(decoder.error() + " (install sound-theme-freedesktop)");
  }
  std::vector<float> values(kernels::BlockSamples);
  values.resize(*decoder->read_values(values));
  float peak = 1e-9F;
  for (const float value : values) {
    peak = std::max(peak, std::fabs(value));
  }
  kernels::PatternSamples samples;
  const std::size_t offset = values.size() * offset_third / 3;
  for (std::size_t at = 0; at < samples.size(); ++at) {
    samples[at] = host_files::to_card_sample(values[(offset + at) % values.size()] / peak * 0.9F);
  }
  return samples;
}

// The patterns: the busy tone, the login chime and the incoming-call ring, then every sound of
// the theme from its start, a third and two thirds into it.
std::vector<kernels::PatternSamples> theme_patterns(std::size_t count) {
  std::vector<std::string> paths;
  for (const char* name : {"phone-outgoing-busy", "service-login", "phone-incoming-call"}) {
    paths.push_back(std::string(ThemeFolder) + name + ".oga");
  }
  std::vector<std::string> theme;
  for (const auto& entry : std::filesystem::directory_iterator(ThemeFolder)) {
    theme.push_back(entry.path().string());
  }
  std::sort(theme.begin(), theme.end());
  std::vector<kernels::PatternSamples> patterns;
  for (std::size_t at = 0; patterns.size() < count; ++at) {
    if (at < paths.size()) {
      patterns.push_back(theme_pattern(paths[at]));
    } else {
      const std::size_t other = at - paths.size();
      patterns.push_back(theme_pattern(theme[other % theme.size()], other / theme.size() % 3));
    }
  }
  return patterns;
}

// range(0): the tolerance in hundredths of a percent; range(1): the number of patterns;
// range(2): 0 exhaustive, 1 coarse to fine.
void scan_block(benchmark::State& state) {
  kernels::fast::prepare_fast_comparison(
      std::make_shared<host_files::PlanCacheFile>(host_files::PlanCacheFile::in_user_cache()));
  kernels::spectral::SpectralPlan::instance().wait_for_patient_plan();
  const double tolerance_percent = static_cast<double>(state.range(0)) / 100;
  const auto pattern_count = static_cast<std::size_t>(state.range(1));
  const std::vector<kernels::PatternSamples> pattern_samples = theme_patterns(pattern_count);
  kernels::AgreementTable agreement_table{};
  kernels::build_agreement_table(agreement_table);
  std::vector<kernels::EncodedSignal> codes(pattern_count);
  for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
    kernels::PatternSamples samples = pattern_samples[pattern];
    kernels::encode_block(samples, codes[pattern]);
  }
  const block_stream::PreparedPatterns patterns =
      block_stream::prepare_patterns(agreement_table, std::move(codes));
  const auto search = state.range(2) == 0 ? block_stream::SpeedSearch::Exhaustive
                                          : block_stream::SpeedSearch::CoarseToFine;
  const block_stream::SpeedVariants variants =
      block_stream::prepare_speed_variants(pattern_samples, agreement_table, tolerance_percent,
                                           {search, {block_stream::DefaultThreshold}});
  const kernels::EncodedSignal history = block_stream::first_history_code();
  // As the scanner goes: a run of blocks encoded, then compared with every variant group by
  // group, or one by one with the patterns alone.
  constexpr std::size_t Run = block_stream::BlocksPerVariantRun;
  const kernels::PatternSamples block = random_block();
  kernels::PatternSamples samples;
  std::array<kernels::EncodedSignal, Run> lives;
  std::array<block_stream::BlockCodes, Run> blocks;
  std::array<block_stream::VariantComparison, Run> best{};
  std::vector<kernels::ComparisonStats> stats(pattern_count);
  std::size_t fine_blocks = 0;
  std::size_t compared = 0;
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
        block_stream::compare_block(kernels::KernelForm::Fast, patterns, history, live, stats);
        benchmark::DoNotOptimize(stats);
      }
    } else {
      block_stream::compare_blocks_at_speeds(kernels::KernelForm::Fast, variants, blocks, best);
      benchmark::DoNotOptimize(best);
      fine_blocks += static_cast<std::size_t>(
          std::count_if(best.begin(), best.end(), [](const auto& b) { return b.fine_stage; }));
      for (const block_stream::VariantComparison& one : best) {
        compared += one.variants_compared;
      }
    }
  }
  state.counters["blocks_per_s"] =
      benchmark::Counter(Run, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["variants"] = static_cast<double>(variants.speeds_percent.size());
  const std::size_t coarse_variants = variants.coarse_members.size();
  state.counters["coarse_per_pattern"] =
      search == block_stream::SpeedSearch::Exhaustive
          ? static_cast<double>(variants.speeds_percent.size())
          : static_cast<double>(coarse_variants) / static_cast<double>(pattern_count);
  state.counters["compared_per_block"] =
      benchmark::Counter(static_cast<double>(compared) / Run, benchmark::Counter::kAvgIterations);
  state.counters["fine_stage_blocks"] =
      benchmark::Counter(static_cast<double>(fine_blocks), benchmark::Counter::kAvgIterations);
}

BENCHMARK(scan_block)
    ->ArgsProduct({{0, 100, 200, 500}, {1, 3}, {0, 1}})
    ->ArgNames({"tolerance_hundredths", "patterns", "fast"})
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

// Many patterns, whose coarse variants no longer fit in what the search keeps prepared; the
// exhaustive search takes a quarter of a second to seconds a block here, so each runs once.
BENCHMARK(scan_block)
    ->ArgsProduct({{0, 100, 200, 500}, {100}, {0, 1}})
    ->ArgNames({"tolerance_hundredths", "patterns", "fast"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(1);

}  // namespace
}  // namespace bench
