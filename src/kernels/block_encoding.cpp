#include "kernels/block_encoding.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernels/smoothing_step.h"

// The smoothing is a recursion from left to right, but each step sees its pass's left neighbour
// divided by four, so a wrong starting state is forgotten within a few samples. The block is
// therefore cut into 16 stretches smoothed side by side, each starting a tile early from a guess.
// Nothing guessed is trusted: where a stretch's state at a tile's start equals the exact state
// that the stretch before it hands over, everything after it is exact; where it does not, that
// tile is smoothed again from the exact state, one sample after the other, until the states meet.
// Inputs that keep a difference alive (level stretches with two fixed points, such as silence
// entered from below) cost that serial work and nothing else.

namespace kernels {

namespace {

// The first and the last sample keep their values; every sample between them is smoothed.
constexpr std::size_t LastSmoothed = BlockSamples - 2;

// Fronts 1 and 2 are partial; the regular steps run from front 3 to front LastSmoothed.
constexpr std::size_t FirstRegularFront = 3;

// 16 stretches of 72 tiles of 16 fronts. The last tile of the last stretch reaches past the
// block and is done serially with the block's end instead.
constexpr std::size_t Lanes = 16;
constexpr std::size_t TileFronts = 16;
constexpr std::size_t LaneTiles = 72;
constexpr std::size_t LaneFronts = LaneTiles * TileFronts;
constexpr std::size_t WarmupTiles = 1;
constexpr std::size_t SweepTiles = WarmupTiles + LaneTiles;
static_assert(FirstRegularFront + Lanes * LaneFronts - TileFronts <= LastSmoothed + 1);
static_assert(FirstRegularFront + Lanes * LaneFronts > LastSmoothed);
constexpr std::size_t TailFront = FirstRegularFront + Lanes * LaneFronts - TileFronts;

// The smoothed block is built aside, so that the samples stay as they came for any tile that has
// to be done again; the last stretch's last tile writes a little past the block.
constexpr std::size_t SmoothedSlack = 2 * TileFronts;
using SmoothedBlock = std::array<std::uint8_t, BlockSamples + SmoothedSlack>;

// Every stretch's state at the start of each of its tiles and at its end.
struct LaneStates {
  std::array<std::uint16_t, Lanes> first;
  std::array<std::uint16_t, Lanes> second;
  std::array<std::uint16_t, Lanes> third;

  SmoothingState of(std::size_t lane) const { return {first[lane], second[lane], third[lane]}; }
};
using Checkpoints = std::array<LaneStates, LaneTiles + 1>;

// The front at which stretch `lane` starts to count, and the unsmoothed samples tile `tile` of its
// sweep reads: x[f + 1] for its fronts f, the one before them being carried over from the tile
// before. Tiles that would reach outside the block (the first stretch's warm-up, the last
// stretch's last tile) read zeros, since their results are never used.
constexpr std::size_t lane_front(std::size_t lane) {
  return FirstRegularFront + lane * LaneFronts;
}
constexpr std::array<std::uint8_t, TileFronts> NoSamples{};
inline const std::uint8_t* tile_samples(const std::uint8_t* data, std::size_t lane,
                                        std::size_t tile) {
  const std::size_t start = lane_front(lane) + 1 + tile * TileFronts;  // offset by the warm-up
  if (start < WarmupTiles * TileFronts ||
      start - WarmupTiles * TileFronts + TileFronts > BlockSamples) {
    return NoSamples.data();
  }
  return data + start - WarmupTiles * TileFronts;
}

// Where stretch `lane` writes the samples its tile `tile` (counted after the warm-up) finishes.
inline std::uint8_t* tile_output(SmoothedBlock& smoothed_block, std::size_t lane,
                                 std::size_t tile) {
  return smoothed_block.data() + lane_front(lane) + tile * TileFronts - 2;
}

// The exact state at the first regular front, from the two partial fronts before it.
SmoothingState starting_state(const std::uint8_t* data) {
  const unsigned first_at_1 = smoothed(data[0], data[1], data[2]);
  const unsigned first_at_2 = smoothed(first_at_1, data[2], data[3]);
  const unsigned second_at_1 = smoothed(data[0], first_at_1, first_at_2);
  return {first_at_2, second_at_1, data[0]};
}

// The fronts from `front` to `end` - 1 one after the other.
inline void smooth_serially(const std::uint8_t* data, SmoothingState& state, std::size_t front,
                            std::size_t end, SmoothedBlock& smoothed_block) {
  for (; front < end; ++front) {
    smoothed_block[front - 2] = smoothing_step(state, data[front], data[front + 1]);
  }
}

// Checks every stretch against the exact state handed over by the one before it, redoes the tiles
// where they differ, and finishes the block's end. Returns the number of tiles redone.
std::size_t settle_lanes(const std::uint8_t* data, const Checkpoints& checkpoints,
                         SmoothedBlock& smoothed_block) {
  SmoothingState state = starting_state(data);
  std::size_t redone = 0;
  for (std::size_t lane = 0; lane < Lanes; ++lane) {
    // The last stretch is trusted up to its last tile, which the block's end replaces.
    const std::size_t tiles = lane + 1 == Lanes ? LaneTiles - 1 : LaneTiles;
    std::size_t tile = 0;
    for (; tile < tiles && checkpoints[tile].of(lane) != state; ++tile) {
      const std::size_t front = lane_front(lane) + tile * TileFronts;
      smooth_serially(data, state, front, front + TileFronts, smoothed_block);
      ++redone;
    }
    if (tile < tiles) {
      state = checkpoints[tiles].of(lane);
    }
  }
  // The last regular fronts, then the two fronts where only the later passes are due: the first
  // pass's value beyond the last smoothed sample, and the second's, is the unchanged last sample.
  smooth_serially(data, state, TailFront, LastSmoothed + 1, smoothed_block);
  const unsigned boundary = data[BlockSamples - 1];
  const unsigned second_last = smoothed(state.second, state.first, boundary);
  const unsigned third_before_last = smoothed(state.third, state.second, second_last);
  smoothed_block[LastSmoothed - 1] = static_cast<std::uint8_t>(third_before_last);
  smoothed_block[LastSmoothed] = smoothed(third_before_last, second_last, boundary);
  smoothed_block[0] = data[0];
  smoothed_block[BlockSamples - 1] = data[BlockSamples - 1];
  return redone;
}

// Eight rise flags (0 or 1), the earliest in the lowest byte, gathered into one byte with the
// earliest in the top bit: the product puts flag j at bit 63 - j and nothing else there.
inline std::uint8_t packed_flags(std::uint64_t flags) {
  return static_cast<std::uint8_t>((flags * 0x8040201008040201) >> 56);
}

// The sweep of all stretches side by side, one lane each, portably: what a compiler can make of
// 16 lanes of 16 bits without being told about vector instructions.
void portable_sweep(const std::uint8_t* data, Checkpoints& checkpoints,
                    SmoothedBlock& smoothed_block) {
  using Lane = std::array<std::uint16_t, Lanes>;
  Lane first{};
  Lane second{};
  Lane third{};
  Lane previous{};  // the unsmoothed sample at the front
  for (std::size_t tile = 0; tile < SweepTiles; ++tile) {
    std::array<Lane, TileFronts> next_samples;
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
      const std::uint8_t* samples = tile_samples(data, lane, tile);
      for (std::size_t step = 0; step < TileFronts; ++step) {
        next_samples[step][lane] = samples[step];
      }
    }
    if (tile == 0) {
      // The guess: every pass at the level of the first sample read.
      first = second = third = previous = next_samples[0];
    }
    if (tile == WarmupTiles) {
      // The first stretch starts where the block does, from the exact state.
      const SmoothingState start = starting_state(data);
      first[0] = static_cast<std::uint16_t>(start.first);
      second[0] = static_cast<std::uint16_t>(start.second);
      third[0] = static_cast<std::uint16_t>(start.third);
      previous[0] = data[FirstRegularFront];
    }
    if (tile >= WarmupTiles) {
      checkpoints[tile - WarmupTiles] = {first, second, third};
    }
    std::array<Lane, TileFronts> finished;
    for (std::size_t step = 0; step < TileFronts; ++step) {
      // The step of smoothing_step, lane by lane, written so that the compiler can take the
      // lanes together.
      for (std::size_t lane = 0; lane < Lanes; ++lane) {
        const std::uint16_t new_first =
            smoothed(first[lane], previous[lane], next_samples[step][lane]);
        const std::uint16_t new_second = smoothed(second[lane], first[lane], new_first);
        const std::uint16_t new_third = smoothed(third[lane], second[lane], new_second);
        first[lane] = new_first;
        second[lane] = new_second;
        third[lane] = new_third;
        previous[lane] = next_samples[step][lane];
        finished[step][lane] = new_third;
      }
    }
    if (tile >= WarmupTiles) {
      for (std::size_t lane = 0; lane < Lanes; ++lane) {
        std::uint8_t* out = tile_output(smoothed_block, lane, tile - WarmupTiles);
        for (std::size_t step = 0; step < TileFronts; ++step) {
          out[step] = static_cast<std::uint8_t>(finished[step][lane]);
        }
      }
    }
  }
  checkpoints[LaneTiles] = {first, second, third};
}

struct PortableForm {
  static void sweep(const std::uint8_t* data, Checkpoints& checkpoints,
                    SmoothedBlock& smoothed_block) {
    portable_sweep(data, checkpoints, smoothed_block);
  }
  // Encodes the smoothed block and puts it back in place of the samples.
  // The rise flags of all samples first, in one loop a compiler can take many samples at a time,
  // then eight of them to a code byte. The block's last sample has no successor, so its bit is 0.
  static void encode(const SmoothedBlock& smoothed_block, std::uint8_t* data, EncodedSignal& code) {
    const std::uint8_t* samples = smoothed_block.data();
    std::array<std::uint8_t, BlockSamples> rises;
    for (std::size_t sample = 0; sample < BlockSamples; ++sample) {
      rises[sample] = samples[sample] < samples[sample + 1] ? 1 : 0;
    }
    rises[BlockSamples - 1] = 0;
    for (std::size_t sample = 0; sample < BlockSamples; sample += 8) {
      std::uint64_t flags = 0;
      for (std::size_t step = 0; step < 8; ++step) {
        flags |= std::uint64_t{rises[sample + step]} << (8 * step);
      }
      code[EncodedBytes - 1 - sample / 8] = packed_flags(flags);
    }
    std::memcpy(data + 1, samples + 1, LastSmoothed);
  }
};

#if defined(__x86_64__)
// Rise bits are written 32 at a time: the bits of samples s to s + 31 are the 32-bit word at
// byte EncodedBytes - 4 - s / 8 of the code, read little-endian, sample s in bit 31.
constexpr std::size_t ChunkSamples = 32;
static_assert(BlockSamples % ChunkSamples == 0);

inline void store_chunk(EncodedSignal& code, std::size_t first_sample, std::uint32_t bits) {
  std::uint8_t bytes[4] = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                           static_cast<std::uint8_t>(bits >> 16),
                           static_cast<std::uint8_t>(bits >> 24)};
  std::memcpy(code.data() + EncodedBytes - 4 - first_sample / 8, bytes, sizeof(bytes));
}

// Eight registers of eight 16-bit units in each half, transposed half by half: unit u of register
// r becomes unit r of register u.
__attribute__((target("avx2"))) inline void transpose_units(__m256i (&rows)[8]) {
  const __m256i a0 = _mm256_unpacklo_epi16(rows[0], rows[1]);
  const __m256i a1 = _mm256_unpackhi_epi16(rows[0], rows[1]);
  const __m256i a2 = _mm256_unpacklo_epi16(rows[2], rows[3]);
  const __m256i a3 = _mm256_unpackhi_epi16(rows[2], rows[3]);
  const __m256i a4 = _mm256_unpacklo_epi16(rows[4], rows[5]);
  const __m256i a5 = _mm256_unpackhi_epi16(rows[4], rows[5]);
  const __m256i a6 = _mm256_unpacklo_epi16(rows[6], rows[7]);
  const __m256i a7 = _mm256_unpackhi_epi16(rows[6], rows[7]);
  const __m256i b0 = _mm256_unpacklo_epi32(a0, a2);
  const __m256i b1 = _mm256_unpackhi_epi32(a0, a2);
  const __m256i b2 = _mm256_unpacklo_epi32(a1, a3);
  const __m256i b3 = _mm256_unpackhi_epi32(a1, a3);
  const __m256i b4 = _mm256_unpacklo_epi32(a4, a6);
  const __m256i b5 = _mm256_unpackhi_epi32(a4, a6);
  const __m256i b6 = _mm256_unpacklo_epi32(a5, a7);
  const __m256i b7 = _mm256_unpackhi_epi32(a5, a7);
  rows[0] = _mm256_unpacklo_epi64(b0, b4);
  rows[1] = _mm256_unpackhi_epi64(b0, b4);
  rows[2] = _mm256_unpacklo_epi64(b1, b5);
  rows[3] = _mm256_unpackhi_epi64(b1, b5);
  rows[4] = _mm256_unpacklo_epi64(b2, b6);
  rows[5] = _mm256_unpackhi_epi64(b2, b6);
  rows[6] = _mm256_unpacklo_epi64(b3, b7);
  rows[7] = _mm256_unpackhi_epi64(b3, b7);
}

__attribute__((target("avx2"))) inline void store_lanes(std::array<std::uint16_t, Lanes>& lanes,
                                                        __m256i values) {
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(lanes.data()), values);
}

__attribute__((target("avx2"))) inline __m256i with_first_lane(__m256i lanes, unsigned value) {
  return _mm256_insert_epi16(lanes, static_cast<short>(value), 0);
}

// The sweep with one 16-bit lane per stretch in a register. A tile's samples come in as 16 rows
// of 16 bytes, stretch s and s + 8 in one register; pairs of bytes are transposed as 16-bit units,
// giving the samples of two fronts per register for all 16 stretches. The finished samples go
// back the same way.
__attribute__((target("avx2"))) void avx2_sweep(const std::uint8_t* data, Checkpoints& checkpoints,
                                                SmoothedBlock& smoothed_block) {
  const __m256i low_bytes = _mm256_set1_epi16(0x00FF);
  __m256i first = _mm256_setzero_si256();
  __m256i second = first;
  __m256i third = first;
  __m256i previous = first;
  for (std::size_t tile = 0; tile < SweepTiles; ++tile) {
    __m256i samples[8];
    for (std::size_t row = 0; row < 8; ++row) {
      samples[row] =
          _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(tile_samples(data, row + 8, tile)),
                              reinterpret_cast<const __m128i*>(tile_samples(data, row, tile)));
    }
    transpose_units(samples);
    if (tile == 0) {
      first = second = third = previous = _mm256_and_si256(samples[0], low_bytes);
    }
    if (tile == WarmupTiles) {
      const SmoothingState start = starting_state(data);
      first = with_first_lane(first, start.first);
      second = with_first_lane(second, start.second);
      third = with_first_lane(third, start.third);
      previous = with_first_lane(previous, data[FirstRegularFront]);
    }
    if (tile >= WarmupTiles) {
      LaneStates& states = checkpoints[tile - WarmupTiles];
      store_lanes(states.first, first);
      store_lanes(states.second, second);
      store_lanes(states.third, third);
    }
    __m256i finished[8];
    for (std::size_t pair = 0; pair < 8; ++pair) {
      __m256i outputs[2];
      for (std::size_t half = 0; half < 2; ++half) {
        const __m256i next = half == 0 ? _mm256_and_si256(samples[pair], low_bytes)
                                       : _mm256_srli_epi16(samples[pair], 8);
        const __m256i new_first = _mm256_add_epi16(
            _mm256_srli_epi16(_mm256_add_epi16(first, next), 2), _mm256_srli_epi16(previous, 1));
        const __m256i new_second = _mm256_add_epi16(
            _mm256_srli_epi16(_mm256_add_epi16(second, new_first), 2), _mm256_srli_epi16(first, 1));
        const __m256i new_third =
            _mm256_add_epi16(_mm256_srli_epi16(_mm256_add_epi16(third, new_second), 2),
                             _mm256_srli_epi16(second, 1));
        first = new_first;
        second = new_second;
        third = new_third;
        previous = next;
        outputs[half] = new_third;
      }
      finished[pair] = _mm256_or_si256(outputs[0], _mm256_slli_epi16(outputs[1], 8));
    }
    if (tile >= WarmupTiles) {
      transpose_units(finished);
      for (std::size_t row = 0; row < 8; ++row) {
        _mm256_storeu2_m128i(
            reinterpret_cast<__m128i*>(tile_output(smoothed_block, row + 8, tile - WarmupTiles)),
            reinterpret_cast<__m128i*>(tile_output(smoothed_block, row, tile - WarmupTiles)),
            finished[row]);
      }
    }
  }
  LaneStates& states = checkpoints[LaneTiles];
  store_lanes(states.first, first);
  store_lanes(states.second, second);
  store_lanes(states.third, third);
}

struct Avx2Form {
  static void sweep(const std::uint8_t* data, Checkpoints& checkpoints,
                    SmoothedBlock& smoothed_block) {
    avx2_sweep(data, checkpoints, smoothed_block);
  }
  // One compare of 32 samples with their successors a step; the bytes are turned end to end first
  // so that the earliest sample lands in the top bit. The samples go back in place as they pass.
  __attribute__((target("avx2"))) static void encode(const SmoothedBlock& smoothed_block,
                                                     std::uint8_t* data, EncodedSignal& code) {
    const __m256i reverse_in_lanes =
        _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, 15, 14, 13, 12, 11,
                         10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    const std::uint8_t* samples = smoothed_block.data();
    for (std::size_t sample = 0; sample < BlockSamples; sample += ChunkSamples) {
      const __m256i current =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + sample));
      const __m256i next =
          _mm256_loadu_si256(reinterpret_cast<const __m256i*>(samples + sample + 1));
      const __m256i not_rising = _mm256_cmpeq_epi8(_mm256_max_epu8(current, next), current);
      const __m256i reversed = _mm256_permute4x64_epi64(
          _mm256_shuffle_epi8(not_rising, reverse_in_lanes), _MM_SHUFFLE(1, 0, 3, 2));
      std::uint32_t bits = ~static_cast<std::uint32_t>(_mm256_movemask_epi8(reversed));
      if (sample + ChunkSamples == BlockSamples) {
        bits &= ~std::uint32_t{1};  // the last sample has no successor
      }
      store_chunk(code, sample, bits);
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(data + sample), current);
    }
  }
};
#endif

template <typename Form>
__attribute__((always_inline)) inline std::size_t smooth_and_encode(std::uint8_t* data,
                                                                    EncodedSignal& code) {
  SmoothedBlock smoothed_block;
  Checkpoints checkpoints;
  Form::sweep(data, checkpoints, smoothed_block);
  const std::size_t redone = settle_lanes(data, checkpoints, smoothed_block);
  Form::encode(smoothed_block, data, code);
  return redone;
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) std::size_t avx2_smooth_and_encode(std::uint8_t* data,
                                                                   EncodedSignal& code) {
  return smooth_and_encode<Avx2Form>(data, code);
}
#endif

}  // namespace

std::size_t encode_block_portable(std::span<std::uint8_t, BlockSamples> samples,
                                  EncodedSignal& code) {
  return smooth_and_encode<PortableForm>(samples.data(), code);
}

bool avx2_encoding_available() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

std::size_t encode_block_avx2(std::span<std::uint8_t, BlockSamples> samples, EncodedSignal& code) {
#if defined(__x86_64__)
  return avx2_smooth_and_encode(samples.data(), code);
#else
  return encode_block_portable(samples, code);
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
