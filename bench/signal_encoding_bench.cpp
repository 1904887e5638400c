#include <benchmark/benchmark.h>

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

// The same in one sweep, as encode_block does it: 0 the portable form, 1 the AVX2 form.
void fused_encoding(benchmark::State& state) {
  const bool avx2 = state.range(0) == 1;
  if (avx2 && !kernels::avx2_encoding_available()) {
    state.SkipWithError("no AVX2 on this processor");
    return;
  }
  const kernels::PatternSamples block = random_block();
  kernels::PatternSamples samples;
  kernels::EncodedSignal code;
  for (auto _ : state) {
    samples = block;
    if (avx2) {
      kernels::encode_block_avx2(samples, code);
    } else {
      kernels::encode_block_portable(samples, code);
    }
    benchmark::DoNotOptimize(code);
  }
}

BENCHMARK(smooth_then_encode)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(fused_encoding)
    ->DenseRange(0, 1)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace
}  // namespace bench
