#include "kernels/packed_correlation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernels/spectral_plan.h"
#include "kernels/spectral_sweep.h"

// The passes around the transforms come in an AVX-512 form, an AVX2 form and a portable one, as
// the single-precision correlation's do.

namespace kernels::spectral {

struct PackedCoefficients : SweepCoefficients<WideComplex> {};
struct RunCoefficients : SweepCoefficients<WideComplex, LongHalfPoints> {};

namespace {

constexpr std::size_t BitsPerByte = 8;

// Each pattern's counts take a field of this many bits of the correlation, the first pattern of
// a group the lowest.
constexpr unsigned FieldBits = 15;
constexpr std::uint64_t FieldMask = (std::uint64_t{1} << FieldBits) - 1;
constexpr double FieldRadix = 1 << FieldBits;
static_assert(BlockSamples <= FieldMask);

// What the correlation gives less what the fields hold: half a block in each field.
constexpr std::uint64_t HalfBlock = BlockSamples / 2;
constexpr std::uint64_t FieldOffset =
    HalfBlock * (1 + (std::uint64_t{1} << FieldBits) + (std::uint64_t{1} << (2 * FieldBits)));

// Adding 1.5 * 2^52 to a double of magnitude below 2^51 rounds it to the nearest integer, which
// the low bits of the sum then hold. With the fields' offset added as well, they hold the counts
// themselves, every field at or above zero.
constexpr double RoundingShift = 6755399441055744.0;
constexpr double CountingShift = RoundingShift + static_cast<double>(FieldOffset);
static_assert(static_cast<std::uint64_t>(CountingShift) - std::uint64_t{6755399441055744} ==
              FieldOffset);
constexpr std::uint64_t SignBit = std::uint64_t{1} << 63;

// The ±1 values of one group's patterns put together, field by field; a group short of three
// leaves the missing fields at zero.
void unpack_group(std::span<const EncodedSignal> codes, WideComplex* signal,
                  std::size_t stream_points) {
  double* values = reinterpret_cast<double*>(signal);
  std::fill(values, values + stream_points, 0.0);
  double weight = 1;
  for (const EncodedSignal& code : codes) {
    for (std::size_t bit = 0; bit < BlockSamples; ++bit) {
      const bool rise = ((code[bit / BitsPerByte] >> (bit % BitsPerByte)) & 1) != 0;
      values[bit] += rise ? weight : -weight;
    }
    weight *= FieldRadix;
  }
}

template <std::size_t Points>
void prepare_coefficients(std::span<const EncodedSignal> codes, WideTransform transform,
                          SweepCoefficients<WideComplex, Points>& coefficients) {
  const TransformBuffer<WideComplex> signal = allocate_wide_complex(Points);
  const TransformBuffer<WideComplex> transformed = allocate_wide_complex(Points);
  unpack_group(codes, signal.get(), 2 * Points);
  transform(signal.get(), transformed.get());
  store_coefficients(transformed.get(), coefficients);
}

// Bit b of a code byte as +1 (a rise) or -1.
using SignedBits = std::array<double, BitsPerByte>;
constexpr std::array<SignedBits, 256> make_signed_bits() {
  std::array<SignedBits, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    for (std::size_t bit = 0; bit < BitsPerByte; ++bit) {
      table[byte][bit] = ((byte >> bit) & 1) != 0 ? 1.0 : -1.0;
    }
  }
  return table;
}
constexpr std::array<SignedBits, 256> SignedBitsOfByte = make_signed_bits();

void portable_unpack_code(const EncodedSignal& code, WideComplex* signal, std::size_t offset_bits) {
  double* values = reinterpret_cast<double*>(signal) + offset_bits;
  for (std::size_t byte = 0; byte < EncodedBytes; ++byte) {
    std::memcpy(values + BitsPerByte * byte, SignedBitsOfByte[code[byte]].data(),
                sizeof(SignedBits));
  }
}

// The counts of one group's three patterns, and how far the correlation came from integers.
struct GroupCounts {
  std::array<ComparisonStats, PatternsPerCorrelation> stats;
  double largest_distance = 0;
};

// Per field (pattern) of a group: the extremes and the sum of its counts.
struct FieldCounts {
  std::uint64_t lowest = FieldMask;
  std::uint64_t highest = 0;
  std::uint64_t sum = 0;

  void add(std::uint64_t count) {
    lowest = std::min(lowest, count);
    highest = std::max(highest, count);
    sum += count;
  }
  void add(const FieldCounts& other) {
    lowest = std::min(lowest, other.lowest);
    highest = std::max(highest, other.highest);
    sum += other.sum;
  }
  ComparisonStats stats() const {
    return {static_cast<std::uint32_t>(sum), static_cast<std::uint16_t>(lowest),
            static_cast<std::uint16_t>(highest)};
  }
};

GroupCounts group_counts(std::span<const std::array<FieldCounts, PatternsPerCorrelation>> lanes,
                         std::uint64_t largest_distance) {
  std::array<FieldCounts, PatternsPerCorrelation> fields;
  for (const std::array<FieldCounts, PatternsPerCorrelation>& lane : lanes) {
    for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
      fields[field].add(lane[field]);
    }
  }
  GroupCounts counts;
  for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
    counts.stats[field] = fields[field].stats();
  }
  counts.largest_distance = std::bit_cast<double>(largest_distance);
  return counts;
}

// The correlation at the alignments 0 to BlockSamples - 1 is in the real parts of `transformed`
// for the even alignments and in the negated imaginary parts for the odd ones. Distances are
// compared as bit patterns, which order as non-negative doubles do and keep a NaN or an infinity
// the largest.
GroupCounts portable_count_groups(const WideComplex* transformed) {
  const auto* values = reinterpret_cast<const double*>(transformed);
  std::array<FieldCounts, PatternsPerCorrelation> fields;
  std::uint64_t largest_distance = 0;
  for (std::size_t index = 0; index < BlockSamples; ++index) {
    const double correlation = (index & 1) != 0 ? -values[index] : values[index];
    const double shifted = correlation + CountingShift;
    const std::uint64_t distance =
        std::bit_cast<std::uint64_t>(correlation - (shifted - CountingShift)) & ~SignBit;
    largest_distance = std::max(largest_distance, distance);
    const std::uint64_t packed = std::bit_cast<std::uint64_t>(shifted);
    for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
      fields[field].add((packed >> (FieldBits * field)) & FieldMask);
    }
  }
  return group_counts(std::span(&fields, 1), largest_distance);
}

#if defined(__x86_64__)
// Two bins' parts in each register: R = addsub(ai Z' + br M, bi M' - ar Z), as in single
// precision.
__attribute__((target("avx2,fma"))) inline __m256d recombined_bins(__m256d alpha, __m256d beta,
                                                                   __m256d direct,
                                                                   __m256d mirrored) {
  constexpr int Swap = 0b0101;
  constexpr int Imaginary = 0b1111;
  const __m256d first =
      _mm256_fmadd_pd(_mm256_permute_pd(alpha, Imaginary), _mm256_permute_pd(direct, Swap),
                      _mm256_mul_pd(_mm256_movedup_pd(beta), mirrored));
  const __m256d second =
      _mm256_fmsub_pd(_mm256_permute_pd(beta, Imaginary), _mm256_permute_pd(mirrored, Swap),
                      _mm256_mul_pd(_mm256_movedup_pd(alpha), direct));
  return _mm256_addsub_pd(first, second);
}

// Two complex values in reverse order.
__attribute__((target("avx2"))) inline __m256d reversed(__m256d values) {
  return _mm256_permute2f128_pd(values, values, 0x01);
}

// A step's low bins in four parts of two, each with the part of the high bins that mirrors it.
template <std::size_t Points>
__attribute__((target("avx2,fma"))) void avx2_recombine(
    const WideComplex* stream, const SweepCoefficients<WideComplex, Points>& coefficients,
    WideComplex* recombined) {
  using Shape = SweepShape<Points>;
  constexpr std::size_t PartBins = 2;
  constexpr std::size_t Parts = StepBins / PartBins;
  const auto* values = reinterpret_cast<const double*>(stream);
  auto* out = reinterpret_cast<double*>(recombined);
  const __m256d real_signs = _mm256_setr_pd(-0.0, 0.0, -0.0, 0.0);
  for (std::size_t index = 0; index < Shape::Steps; ++index) {
    const auto& step = coefficients.steps[index];
    for (std::size_t part = 0; part < Parts; ++part) {
      const std::size_t mirror = Parts - 1 - part;
      const std::size_t low = Shape::low_bin(index) + part * PartBins;
      const std::size_t high = Shape::high_bin(index) + mirror * PartBins;
      const __m256d low_values = _mm256_loadu_pd(values + 2 * low);
      const __m256d high_values = _mm256_loadu_pd(values + 2 * high);
      const __m256d low_beta = _mm256_loadu_pd(&step.low_beta[part * PartBins].real);
      const __m256d high_beta = _mm256_xor_pd(reversed(low_beta), real_signs);
      _mm256_storeu_pd(out + 2 * low,
                       recombined_bins(_mm256_loadu_pd(&step.low_alpha[part * PartBins].real),
                                       low_beta, low_values, reversed(high_values)));
      _mm256_storeu_pd(out + 2 * high,
                       recombined_bins(_mm256_loadu_pd(&step.high_alpha[mirror * PartBins].real),
                                       high_beta, high_values, reversed(low_values)));
    }
  }
  recombine_rest(stream, coefficients, recombined);
}

// Four doubles at a time. The fields are below 2^15 and their sums below 2^31, so 32-bit
// operations on the 64-bit lanes (whose upper halves stay zero) take their extremes and sums.
__attribute__((target("avx2"))) GroupCounts avx2_count_groups(const WideComplex* transformed) {
  constexpr std::size_t Lanes = 4;
  const auto* values = reinterpret_cast<const double*>(transformed);
  const __m256d odd_signs = _mm256_setr_pd(0.0, -0.0, 0.0, -0.0);
  const __m256d shift = _mm256_set1_pd(CountingShift);
  const __m256i magnitude = _mm256_set1_epi64x(static_cast<std::int64_t>(~SignBit));
  const __m256i field_mask = _mm256_set1_epi64x(FieldMask);
  // Plain arrays: a vector type loses its alignment as a template argument.
  __m256i lowest[PatternsPerCorrelation];
  __m256i highest[PatternsPerCorrelation];
  __m256i sum[PatternsPerCorrelation];
  for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
    lowest[field] = field_mask;
    highest[field] = _mm256_setzero_si256();
    sum[field] = _mm256_setzero_si256();
  }
  __m256i largest_distance = _mm256_setzero_si256();
  for (std::size_t index = 0; index < BlockSamples; index += Lanes) {
    const __m256d correlation = _mm256_xor_pd(_mm256_loadu_pd(values + index), odd_signs);
    const __m256d shifted = _mm256_add_pd(correlation, shift);
    const __m256i distance = _mm256_and_si256(
        _mm256_castpd_si256(_mm256_sub_pd(correlation, _mm256_sub_pd(shifted, shift))), magnitude);
    largest_distance = _mm256_blendv_epi8(largest_distance, distance,
                                          _mm256_cmpgt_epi64(distance, largest_distance));
    const __m256i packed = _mm256_castpd_si256(shifted);
    for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
      const __m256i count = _mm256_and_si256(
          _mm256_srli_epi64(packed, static_cast<int>(FieldBits * field)), field_mask);
      lowest[field] = _mm256_min_epi32(lowest[field], count);
      highest[field] = _mm256_max_epi32(highest[field], count);
      sum[field] = _mm256_add_epi32(sum[field], count);
    }
  }
  alignas(32) std::array<std::array<std::uint64_t, Lanes>, 3 * PatternsPerCorrelation> parts;
  for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts[3 * field].data()), lowest[field]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts[3 * field + 1].data()), highest[field]);
    _mm256_store_si256(reinterpret_cast<__m256i*>(parts[3 * field + 2].data()), sum[field]);
  }
  alignas(32) std::array<std::uint64_t, Lanes> distances;
  _mm256_store_si256(reinterpret_cast<__m256i*>(distances.data()), largest_distance);
  std::array<std::array<FieldCounts, PatternsPerCorrelation>, Lanes> lanes;
  for (std::size_t lane = 0; lane < Lanes; ++lane) {
    for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
      lanes[lane][field] = {parts[3 * field][lane], parts[3 * field + 1][lane],
                            parts[3 * field + 2][lane]};
    }
  }
  return group_counts(lanes, *std::max_element(distances.begin(), distances.end()));
}

// (See the note in spectral_correlation.cpp on GCC 12's AVX-512 intrinsics.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The same at four bins a register.
__attribute__((target("avx512f"))) inline __m512d wide_recombined_bins(__m512d alpha, __m512d beta,
                                                                       __m512d direct,
                                                                       __m512d mirrored) {
  constexpr int Swap = 0x55;
  constexpr int Imaginary = 0xFF;
  const __m512d first =
      _mm512_fmadd_pd(_mm512_permute_pd(alpha, Imaginary), _mm512_permute_pd(direct, Swap),
                      _mm512_mul_pd(_mm512_movedup_pd(beta), mirrored));
  const __m512d second =
      _mm512_fmsub_pd(_mm512_permute_pd(beta, Imaginary), _mm512_permute_pd(mirrored, Swap),
                      _mm512_mul_pd(_mm512_movedup_pd(alpha), direct));
  // first - second in the real parts, first + second in the imaginary ones.
  return _mm512_fmaddsub_pd(_mm512_set1_pd(1.0), first, second);
}

// Four complex values in reverse order.
__attribute__((target("avx512f"))) inline __m512d wide_reversed(__m512d values) {
  return _mm512_shuffle_f64x2(values, values, _MM_SHUFFLE(0, 1, 2, 3));
}

template <std::size_t Points>
__attribute__((target("avx512f"))) void avx512_recombine(
    const WideComplex* stream, const SweepCoefficients<WideComplex, Points>& coefficients,
    WideComplex* recombined) {
  using Shape = SweepShape<Points>;
  constexpr std::size_t PartBins = 4;
  constexpr std::size_t Parts = StepBins / PartBins;
  const auto* values = reinterpret_cast<const double*>(stream);
  auto* out = reinterpret_cast<double*>(recombined);
  const __m512i real_signs = _mm512_setr_epi64(
      static_cast<std::int64_t>(SignBit), 0, static_cast<std::int64_t>(SignBit), 0,
      static_cast<std::int64_t>(SignBit), 0, static_cast<std::int64_t>(SignBit), 0);
  for (std::size_t index = 0; index < Shape::Steps; ++index) {
    const auto& step = coefficients.steps[index];
    for (std::size_t part = 0; part < Parts; ++part) {
      const std::size_t mirror = Parts - 1 - part;
      const std::size_t low = Shape::low_bin(index) + part * PartBins;
      const std::size_t high = Shape::high_bin(index) + mirror * PartBins;
      const __m512d low_values = _mm512_loadu_pd(values + 2 * low);
      const __m512d high_values = _mm512_loadu_pd(values + 2 * high);
      const __m512d low_beta = _mm512_loadu_pd(&step.low_beta[part * PartBins].real);
      const __m512d high_beta = _mm512_castsi512_pd(
          _mm512_xor_si512(_mm512_castpd_si512(wide_reversed(low_beta)), real_signs));
      _mm512_storeu_pd(out + 2 * low,
                       wide_recombined_bins(_mm512_loadu_pd(&step.low_alpha[part * PartBins].real),
                                            low_beta, low_values, wide_reversed(high_values)));
      _mm512_storeu_pd(
          out + 2 * high,
          wide_recombined_bins(_mm512_loadu_pd(&step.high_alpha[mirror * PartBins].real), high_beta,
                               high_values, wide_reversed(low_values)));
    }
  }
  recombine_rest(stream, coefficients, recombined);
}

// Eight doubles at a time; one multiply-add turns the odd values round and shifts them.
__attribute__((target("avx512f"))) GroupCounts avx512_count_groups(const WideComplex* transformed) {
  constexpr std::size_t Lanes = 8;
  const auto* values = reinterpret_cast<const double*>(transformed);
  const __m512d signs = _mm512_setr_pd(1.0, -1.0, 1.0, -1.0, 1.0, -1.0, 1.0, -1.0);
  const __m512d shift = _mm512_set1_pd(CountingShift);
  const __m512i magnitude = _mm512_set1_epi64(static_cast<std::int64_t>(~SignBit));
  const __m512i field_mask = _mm512_set1_epi64(FieldMask);
  // Plain arrays: a vector type loses its alignment as a template argument.
  __m512i lowest[PatternsPerCorrelation];
  __m512i highest[PatternsPerCorrelation];
  __m512i sum[PatternsPerCorrelation];
  for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
    lowest[field] = field_mask;
    highest[field] = _mm512_setzero_si512();
    sum[field] = _mm512_setzero_si512();
  }
  __m512i largest_distance = _mm512_setzero_si512();
  for (std::size_t index = 0; index < BlockSamples; index += Lanes) {
    const __m512d value = _mm512_loadu_pd(values + index);
    const __m512d shifted = _mm512_fmadd_pd(value, signs, shift);
    const __m512i distance = _mm512_and_si512(
        _mm512_castpd_si512(_mm512_fmsub_pd(value, signs, _mm512_sub_pd(shifted, shift))),
        magnitude);
    largest_distance = _mm512_max_epu64(largest_distance, distance);
    const __m512i packed = _mm512_castpd_si512(shifted);
    for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
      const __m512i count = _mm512_and_si512(
          _mm512_srli_epi64(packed, static_cast<unsigned>(FieldBits * field)), field_mask);
      lowest[field] = _mm512_min_epu64(lowest[field], count);
      highest[field] = _mm512_max_epu64(highest[field], count);
      sum[field] = _mm512_add_epi64(sum[field], count);
    }
  }
  alignas(64) std::array<std::array<std::uint64_t, Lanes>, 3 * PatternsPerCorrelation> parts;
  for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
    _mm512_store_si512(parts[3 * field].data(), lowest[field]);
    _mm512_store_si512(parts[3 * field + 1].data(), highest[field]);
    _mm512_store_si512(parts[3 * field + 2].data(), sum[field]);
  }
  std::array<std::array<FieldCounts, PatternsPerCorrelation>, Lanes> lanes;
  for (std::size_t lane = 0; lane < Lanes; ++lane) {
    for (std::size_t field = 0; field < PatternsPerCorrelation; ++field) {
      lanes[lane][field] = {parts[3 * field][lane], parts[3 * field + 1][lane],
                            parts[3 * field + 2][lane]};
    }
  }
  return group_counts(lanes, _mm512_reduce_max_epu64(largest_distance));
}

// Eight bits a store: each byte of the code is the mask choosing +1 or -1 for its eight values.
__attribute__((target("avx512f"))) void avx512_unpack_code(const EncodedSignal& code,
                                                           WideComplex* signal,
                                                           std::size_t offset_bits) {
  double* values = reinterpret_cast<double*>(signal) + offset_bits;
  const __m512d rises = _mm512_set1_pd(1.0);
  const __m512d others = _mm512_set1_pd(-1.0);
  for (std::size_t byte = 0; byte < EncodedBytes; ++byte) {
    _mm512_storeu_pd(values + BitsPerByte * byte, _mm512_mask_blend_pd(code[byte], others, rises));
  }
}
#pragma GCC diagnostic pop
#endif

template <std::size_t Points>
void recombine(const WideComplex* stream,
               const SweepCoefficients<WideComplex, Points>& coefficients, WideComplex* recombined,
               [[maybe_unused]] SpectralForm form) {
#if defined(__x86_64__)
  if (form == SpectralForm::Avx512) {
    avx512_recombine(stream, coefficients, recombined);
    return;
  }
  if (form == SpectralForm::Avx2) {
    avx2_recombine(stream, coefficients, recombined);
    return;
  }
#endif
  portable_recombine(stream, coefficients, recombined);
}

GroupCounts count_groups(const WideComplex* transformed, [[maybe_unused]] SpectralForm form) {
#if defined(__x86_64__)
  if (form == SpectralForm::Avx512) {
    return avx512_count_groups(transformed);
  }
  if (form == SpectralForm::Avx2) {
    return avx2_count_groups(transformed);
  }
#endif
  return portable_count_groups(transformed);
}

void unpack_code(const EncodedSignal& code, WideComplex* signal, std::size_t offset_bits,
                 [[maybe_unused]] SpectralForm form) {
#if defined(__x86_64__)
  if (form == SpectralForm::Avx512) {
    avx512_unpack_code(code, signal, offset_bits);
    return;
  }
#endif
  portable_unpack_code(code, signal, offset_bits);
}

// Blocks whose streams' transforms are kept at once, so that each group's coefficients are read
// from memory once for this many blocks and then from the processor's cache.
constexpr std::size_t BatchBlocks = 8;

// Blocks compared in one transform: a run of RunBlocks consecutive blocks, each the history of
// the next, or a single block.
struct Stretch {
  std::size_t first;
  std::size_t blocks;
};

// The stretches of `blocks` in order: runs wherever RunBlocks blocks in a row are consecutive,
// single blocks elsewhere.
std::vector<Stretch> stretches_of(std::span<const BlockCodes> blocks, bool runs) {
  std::vector<Stretch> stretches;
  if (!runs) {
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      stretches.push_back({block, 1});
    }
    return stretches;
  }
  std::size_t run_start = 0;
  const auto add_singles = [&stretches](std::size_t first, std::size_t end) {
    for (std::size_t block = first; block < end; ++block) {
      stretches.push_back({block, 1});
    }
  };
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    if (block > run_start && blocks[block].history_code != blocks[block - 1].live_code) {
      add_singles(run_start, block);
      run_start = block;
    }
    if (block + 1 - run_start == RunBlocks) {
      stretches.push_back({run_start, RunBlocks});
      run_start = block + 1;
    }
  }
  add_singles(run_start, blocks.size());
  return stretches;
}

// Per thread, on the heap (see the single-precision correlation's workspace): a block's or a
// run's stream transform for each stretch of a batch, and the scratch buffers, which grow to a
// run's transform only once runs are correlated on the thread.
struct Workspace {
  std::size_t scratch_points = 0;
  TransformBuffer<WideComplex> recombined;
  TransformBuffer<WideComplex> correlation;
  std::vector<TransformBuffer<WideComplex>> block_streams;
  std::vector<TransformBuffer<WideComplex>> run_streams;

  // The streams of a batch's stretches, in order.
  std::vector<WideComplex*> streams_for(std::span<const Stretch> stretches) {
    std::vector<WideComplex*> streams;
    std::size_t blocks = 0;
    std::size_t runs = 0;
    for (const Stretch& stretch : stretches) {
      const bool run = stretch.blocks > 1;
      std::vector<TransformBuffer<WideComplex>>& kept = run ? run_streams : block_streams;
      const std::size_t index = run ? runs++ : blocks++;
      if (index == kept.size()) {
        kept.push_back(allocate_wide_complex(run ? LongHalfPoints : HalfPoints));
      }
      streams.push_back(kept[index].get());
      keep_scratch(run ? LongHalfPoints : HalfPoints);
    }
    return streams;
  }

  void keep_scratch(std::size_t points) {
    if (points > scratch_points) {
      scratch_points = points;
      recombined = allocate_wide_complex(points);
      correlation = allocate_wide_complex(points);
    }
  }
};

Workspace& thread_workspace() {
  thread_local std::unique_ptr<Workspace> workspace;
  if (!workspace) {
    workspace = std::make_unique<Workspace>();
  }
  return *workspace;
}

// A stretch's stream, the latest block's code first (see unpack_code): each block's code, then
// the first block's history.
void unpack_stretch(std::span<const BlockCodes> blocks, const Stretch& stretch, WideComplex* signal,
                    SpectralForm form) {
  for (std::size_t at = 0; at < stretch.blocks; ++at) {
    unpack_code(blocks[stretch.first + stretch.blocks - 1 - at].live_code, signal,
                at * BlockSamples, form);
  }
  unpack_code(blocks[stretch.first].history_code, signal, stretch.blocks * BlockSamples, form);
}

}  // namespace

PackedPatterns::PackedPatterns() = default;

PackedPatterns::PackedPatterns(std::vector<EncodedSignal> codes, BlockOrder order)
    : codes_(std::move(codes)) {
  if (codes_.size() < PatternsPerCorrelation) {
    for (const EncodedSignal& code : codes_) {
      single_patterns_.emplace_back(code);
    }
    return;
  }
  for (std::size_t first = 0; first < codes_.size(); first += PatternsPerCorrelation) {
    const std::size_t count = std::min(PatternsPerCorrelation, codes_.size() - first);
    const std::span<const EncodedSignal> group = std::span(codes_).subspan(first, count);
    const SpectralPlan& plan = SpectralPlan::instance();
    groups_.push_back(std::make_unique_for_overwrite<PackedCoefficients>());
    prepare_coefficients(group, plan.wide_transform(), *groups_.back());
    if (order == BlockOrder::Consecutive) {
      run_groups_.push_back(std::make_unique_for_overwrite<RunCoefficients>());
      prepare_coefficients(group, plan.long_wide_transform(), *run_groups_.back());
    }
  }
}

PackedPatterns::PackedPatterns(PackedPatterns&&) noexcept = default;
PackedPatterns& PackedPatterns::operator=(PackedPatterns&&) noexcept = default;
PackedPatterns::~PackedPatterns() = default;

std::size_t PackedPatterns::memory_bytes_per_pattern(BlockOrder order) {
  const std::size_t runs =
      order == BlockOrder::Consecutive ? sizeof(RunCoefficients) + sizeof(void*) : 0;
  return sizeof(EncodedSignal) +
         (sizeof(PackedCoefficients) + sizeof(void*) + runs) / PatternsPerCorrelation;
}

std::vector<UntrustedCounts> correlate_blocks(std::span<const BlockCodes> blocks,
                                              const PackedPatterns& patterns,
                                              std::span<ComparisonStats> stats,
                                              float guard_distance, SpectralForm requested_form) {
  assert(stats.size() == blocks.size() * patterns.size());
  if (!patterns.single_patterns().empty()) {
    return correlate_blocks(blocks, patterns.single_patterns(), stats, guard_distance,
                            requested_form);
  }
  const SpectralForm form = form_for_call(requested_form);
  // One plan for the whole call, even when a better one arrives meanwhile.
  const SpectralPlan& plan = SpectralPlan::instance();
  plan.start_patient_planning();
  const WideTransform block_transform = plan.wide_transform();
  // The long plan only where runs are compared: measuring it takes many seconds.
  const std::optional<WideTransform> run_transform =
      patterns.has_runs() ? std::optional(plan.long_wide_transform()) : std::nullopt;
  const auto transform_of = [&](const Stretch& stretch) {
    return stretch.blocks == 1 ? block_transform : *run_transform;
  };
  Workspace& workspace = thread_workspace();
  const std::vector<Stretch> stretches = stretches_of(blocks, patterns.has_runs());
  std::vector<UntrustedCounts> untrusted;
  // A group's counts for one block: the correlation from the block's alignment 0 on.
  const auto keep_counts = [&](std::size_t group, std::size_t block,
                               const WideComplex* correlation) {
    const GroupCounts counts = count_groups(correlation, form);
    const std::size_t first_pattern = group * PatternsPerCorrelation;
    const std::size_t group_patterns =
        std::min(PatternsPerCorrelation, patterns.size() - first_pattern);
    const std::size_t record = block * patterns.size() + first_pattern;
    for (std::size_t pattern = 0; pattern < group_patterns; ++pattern) {
      if (counts.largest_distance <= guard_distance) {
        stats[record + pattern] = counts.stats[pattern];
      } else {
        untrusted.push_back({block, first_pattern + pattern});
      }
    }
  };
  for (std::size_t first = 0; first < stretches.size();) {
    // Stretches of up to BatchBlocks blocks in all, each stream transformed once for all groups.
    std::size_t end = first;
    for (std::size_t batch_blocks = 0;
         end < stretches.size() && batch_blocks + stretches[end].blocks <= BatchBlocks; ++end) {
      batch_blocks += stretches[end].blocks;
    }
    const std::vector<WideComplex*> streams =
        workspace.streams_for(std::span(stretches).subspan(first, end - first));
    for (std::size_t stretch = first; stretch < end; ++stretch) {
      unpack_stretch(blocks, stretches[stretch], workspace.recombined.get(), form);
      transform_of(stretches[stretch])(workspace.recombined.get(), streams[stretch - first]);
    }
    for (std::size_t group = 0; group < patterns.group_count(); ++group) {
      for (std::size_t stretch = first; stretch < end; ++stretch) {
        const Stretch& at = stretches[stretch];
        const WideComplex* stream = streams[stretch - first];
        if (at.blocks == 1) {
          recombine(stream, patterns.group(group), workspace.recombined.get(), form);
        } else {
          recombine(stream, patterns.run_group(group), workspace.recombined.get(), form);
        }
        transform_of(at)(workspace.recombined.get(), workspace.correlation.get());
        // The stream holds the latest block's code first, so its alignments come first.
        for (std::size_t block = 0; block < at.blocks; ++block) {
          keep_counts(group, at.first + at.blocks - 1 - block,
                      workspace.correlation.get() + block * BlockSamples / 2);
        }
      }
    }
    first = end;
  }
  std::sort(untrusted.begin(), untrusted.end());
  return untrusted;
}

}  // namespace kernels::spectral
