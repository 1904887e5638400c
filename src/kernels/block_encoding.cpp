#include "kernels/block_encoding.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace kernels {

namespace {

// The first and the last sample keep their values; every sample between them is smoothed.
constexpr std::size_t LastSmoothed = BlockSamples - 2;
constexpr std::size_t SmoothingPasses = 3;

// Rise bits are written 32 at a time: the bits of samples s to s + 31 are the 32-bit word at
// byte EncodedBytes - 4 - s / 8 of the code, read little-endian, sample s in bit 31.
constexpr std::size_t ChunkSamples = 32;
static_assert(BlockSamples % ChunkSamples == 0);

inline std::uint8_t smoothed(unsigned left, unsigned middle, unsigned right) {
  return static_cast<std::uint8_t>(((left + right) >> 2) + (middle >> 1));
}

// The steps of the passes due at one front of the wavefront, where they exist.
inline void smooth_front(std::uint8_t* samples, std::size_t front) {
  for (std::size_t pass = 0; pass < SmoothingPasses; ++pass) {
    const std::size_t index = front - pass;
    if (front > pass && index <= LastSmoothed) {
      samples[index] = smoothed(samples[index - 1], samples[index], samples[index + 1]);
    }
  }
}

inline void store_chunk(EncodedSignal& code, std::size_t first_sample, std::uint32_t bits) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 24)};
  std::memcpy(code.data() + EncodedBytes - 4 - first_sample / 8, bytes, sizeof(bytes));
}

// The rise bits of a chunk whose samples and successor are final. The block's last sample has
// no successor, so its bit is 0.
inline std::uint32_t portable_rise_bits(const std::uint8_t* samples, std::size_t first_sample) {
  std::uint32_t bits = 0;
  for (std::size_t step = 0; step < ChunkSamples; ++step) {
    const std::size_t sample = first_sample + step;
    const bool rises = sample + 1 < BlockSamples && samples[sample] < samples[sample + 1];
    bits |= std::uint32_t{rises} << (ChunkSamples - 1 - step);
  }
  return bits;
}

struct PortableChunks {
  static void encode(const std::uint8_t* samples, std::size_t first_sample, EncodedSignal& code) {
    store_chunk(code, first_sample, portable_rise_bits(samples, first_sample));
  }
};

#if defined(__x86_64__)
struct Avx2Chunks {
  // One compare of 32 samples with their successors; the bytes are turned end to end first so
  // that the earliest sample lands in the top bit. The last chunk would read past the block.
  __attribute__((target("avx2"))) static void encode(const std::uint8_t* samples,
                                                     std::size_t first_sample,
                                                     EncodedSignal& code) {
    if (first_sample + ChunkSamples == BlockSamples) {
      PortableChunks::encode(samples, first_sample, code);
      return;
    }
    const __m256i current =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + first_sample));
    const __m256i next =
        _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + first_sample + 1));
    const __m256i not_rising = _mm256_cmpeq_epi8(_mm256_max_epu8(current, next), current);
    const __m256i reverse_in_lanes =
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                         10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const __m256i reversed = _mm256_permute4x64_epi64(
        _mm256_shuffle_epi8(not_rising, reverse_in_lanes), _MM_SHUFFLE(1, 0, 3, 2));
    store_chunk(code, first_sample, ~static_cast<std::uint32_t>(_mm256_movemask_epi8(reversed)));
  }
};
#endif

// The three smoothing passes run as one wavefront, pass p p samples behind the first, exactly as
// smooth_samples does; behind the wavefront the samples are final, and every 32 of them are
// encoded while they are still at hand. One sweep over the block does both steps.
template <typename Chunks>
__attribute__((always_inline)) inline void smooth_and_encode(std::uint8_t* data,
                                                             EncodedSignal& code) {
  smooth_front(data, 1);
  smooth_front(data, 2);
  unsigned first_pass = data[2];   // the first pass's value at front - 1
  unsigned second_pass = data[1];  // the second pass's at front - 2
  unsigned third_pass = data[0];   // the third pass's at front - 3
  std::size_t front = 3;
  std::size_t encoded = 0;  // samples whose rise bits are written
  while (front <= LastSmoothed) {
    const std::size_t stop = std::min(LastSmoothed + 1, front + 2 * ChunkSamples);
    for (; front < stop; ++front) {
      const unsigned first = smoothed(first_pass, data[front], data[front + 1]);
      const unsigned second = smoothed(second_pass, first_pass, first);
      const unsigned third = smoothed(third_pass, second_pass, second);
      data[front - 2] = static_cast<std::uint8_t>(third);
      first_pass = first;
      second_pass = second;
      third_pass = third;
    }
    // Samples up to front - 3 are final, and a chunk needs its successor too.
    for (; encoded + ChunkSamples + 3 <= front; encoded += ChunkSamples) {
      Chunks::encode(data, encoded, code);
    }
  }
  data[LastSmoothed - 1] = static_cast<std::uint8_t>(second_pass);
  data[LastSmoothed] = static_cast<std::uint8_t>(first_pass);
  for (; front < LastSmoothed + SmoothingPasses; ++front) {
    smooth_front(data, front);
  }
  for (; encoded < BlockSamples; encoded += ChunkSamples) {
    Chunks::encode(data, encoded, code);
  }
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void avx2_smooth_and_encode(std::uint8_t* data,
                                                            EncodedSignal& code) {
  smooth_and_encode<Avx2Chunks>(data, code);
}
#endif

}  // namespace

void encode_block_portable(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code) {
  smooth_and_encode<PortableChunks>(samples.data(), code);
}

bool avx2_encoding_available() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

void encode_block_avx2(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code) {
#if defined(__x86_64__)
  avx2_smooth_and_encode(samples.data(), code);
#else
  encode_block_portable(samples, code);
#endif
}

void encode_block(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code) {
  static const bool avx2 = avx2_encoding_available();
  if (avx2) {
    encode_block_avx2(samples, code);
  } else {
    encode_block_portable(samples, code);
  }
}

}  // namespace kernels
