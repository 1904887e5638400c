#include "kernels/block_encoding.h"

#include "kernels/signal_encoding.h"

namespace kernels {

namespace {

// The first and the last sample keep their values; every sample between them is smoothed.
constexpr auto SmoothedSamples = static_cast<std::uint16_t>(BlockSamples - 2);
constexpr auto BlockGroups = static_cast<std::uint16_t>(BlockSamples / 16);

}  // namespace

void encode_block(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code) {
  smooth_samples(samples, SmoothedSamples);
  encode_signal(samples, BlockGroups, code);
}

}  // namespace kernels
