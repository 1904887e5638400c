#include <benchmark/benchmark.h>

#include <cstddef>

#include "bench_codes.h"
#include "kernels/block_encoding.h"
#include "kernels/kernel_types.h"
#include "kernels/signal_encoding.h"

namespace bench {
namespace {

// What the capture block does with every new block, in two steps: smooth in place, then encode.
void smooth_then_encode(benchmark::State& state) {
  const kernels::PatternSamples block = random_block();
  kernels::PatternSamples samples;
  kernels::EncodedSignal code;
  for (auto _ : state) {
    samples = block;
    kernels::smooth_samples(samples, kernels::BlockSamples - 2);
    kernels::encode_signal(samples, kernels::BlockSamples / 16, code);
    benchmark::DoNotOptimize(code);
  }
}

// Silence entered from below: every stretch's guess keeps its difference all the way, so all
// but the first stretch are redone one sample after the other. The worst case of encode_block.
kernels::PatternSamples silence_entered_from_below() {
  kernels::PatternSamples block;
  block.fill(kernels::SilenceSample);
  block[0] = 0;
  return block;
}

// The same as encode_block does it: first argument 0 the portable form, 1 the AVX2 form; second
// argument 0 pseudo-random samples, 1 the worst case. Reports the tiles redone serially.
void fused_encoding(benchmark::State& state) {
  const bool avx2 = state.range(0) == 1;
  if (avx2 && !kernels::avx2_encoding_available()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const kernels::PatternSamples block =
      state.range(1) == 0 ? random_block() : silence_entered_from_below();
  kernels::PatternSamples samples;
  kernels::EncodedSignal code;
  std::size_t redone = 0;
  for (auto _ : state) {
    samples = block;
    if (avx2) {
      redone = kernels::encode_block_avx2(samples, code);
    } else {
      redone = kernels::encode_block_portable(samples, code);
    }
    benchmark::DoNotOptimize(code);
  }
  state.counters["redone_tiles"] = static_cast<double>(redone);
}

BENCHMARK(smooth_then_encode)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fused_encoding)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bench
