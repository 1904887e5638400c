#include <benchmark/benchmark.h>

#include <random>

#include "kernels/kernel_types.h"
#include "kernels/signal_encoding.h"

namespace bench {
namespace {

// What the capture block does with every new block: smooth in place, then encode.
void smooth_and_encode(benchmark::State& state) {
  kernels::PatternSamples block;
  std::mt19937 generator(7);
  std::uniform_int_distribution<int> sample(0, 255);
  for (std::uint8_t& value : block) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  kernels::PatternSamples samples;
  kernels::EncodedSignal code;
  for (auto _ : state) {
    samples = block;
    kernels::smooth_samples(samples, kernels::BlockSamples - 2);
    kernels::encode_signal(samples, kernels::BlockSamples / 16, code);
    benchmark::DoNotOptimize(code);
  }
}

BENCHMARK(smooth_and_encode)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bench
