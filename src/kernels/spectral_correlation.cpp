#include "kernels/spectral_correlation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cassert>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <numbers>
#include <span>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "kernels/spectral_plan.h"
#include "kernels/spectral_sweep.h"

// The passes around the transforms come in an AVX-512 form, an AVX2 form and a portable one,
// chosen at the first call from what the processor reports (not by load-time resolvers, which
// ThreadSanitizer builds cannot run).

namespace kernels::spectral {

namespace {

// In memory order the stream's rise bits run backwards in time. Correlating in that order gives
// the alignments in reverse, which the statistics do not mind.
constexpr std::size_t BitsPerByte = 8;

// Bit b of a code byte as +1 (a rise) or -1.
using SignedBits = std::array<float, BitsPerByte>;
constexpr std::array<SignedBits, 256> make_signed_bits() {
  std::array<SignedBits, 256> table{};
  for (std::size_t byte = 0; byte < table.size(); ++byte) {
    for (std::size_t bit = 0; bit < BitsPerByte; ++bit) {
      table[byte][bit] = ((byte >> bit) & 1) != 0 ? 1.0f : -1.0f;
    }
  }
  return table;
}
constexpr std::array<SignedBits, 256> SignedBitsOfByte = make_signed_bits();

}  // namespace

struct PatternCoefficients : SweepCoefficients<Complex> {};
static_assert(sizeof(PatternCoefficients::Step) == 3 * StepBins * sizeof(Complex));

namespace {

// The code's bits as ±1 values into the signal's real values from `offset_bits` on.
void unpack_code(const EncodedSignal& code, Complex* signal, std::size_t offset_bits) {
  float* values = reinterpret_cast<float*>(signal) + offset_bits;
  for (std::size_t byte = 0; byte < EncodedBytes; ++byte) {
    std::memcpy(values + BitsPerByte * byte, SignedBitsOfByte[code[byte]].data(),
                sizeof(SignedBits));
  }
}

// The pattern's values are transformed in single precision, as the stream's are.
void prepare_coefficients(const EncodedSignal& code, PatternCoefficients& coefficients) {
  const TransformBuffer<Complex> signal = allocate_complex(HalfPoints);
  const TransformBuffer<Complex> transformed = allocate_complex(HalfPoints);
  unpack_code(code, signal.get(), 0);
  float* values = reinterpret_cast<float*>(signal.get());
  std::fill(values + BlockSamples, values + StreamPoints, 0.0f);
  SpectralPlan::instance().transform()(signal.get(), transformed.get());
  store_coefficients(transformed.get(), coefficients);
}

#if defined(__x86_64__)
// R at four bins: R = addsub(ai Z' + br M, bi M' - ar Z), each coefficient's parts spread over
// both halves of a bin, Z' and M' being Z and M with real and imaginary parts swapped.
__attribute__((target("avx2,fma"))) inline __m256 recombined_bins(__m256 alpha, __m256 beta,
                                                                  __m256 direct, __m256 mirrored) {
  const __m256 direct_swapped = _mm256_permute_ps(direct, _MM_SHUFFLE(2, 3, 0, 1));
  const __m256 mirrored_swapped = _mm256_permute_ps(mirrored, _MM_SHUFFLE(2, 3, 0, 1));
  const __m256 first = _mm256_fmadd_ps(_mm256_movehdup_ps(alpha), direct_swapped,
                                       _mm256_mul_ps(_mm256_moveldup_ps(beta), mirrored));
  const __m256 second = _mm256_fmsub_ps(_mm256_movehdup_ps(beta), mirrored_swapped,
                                        _mm256_mul_ps(_mm256_moveldup_ps(alpha), direct));
  return _mm256_addsub_ps(first, second);
}

// Four complex values in reverse order.
__attribute__((target("avx2"))) inline __m256 reversed(__m256 values) {
  return _mm256_castpd_ps(_mm256_permute4x64_pd(_mm256_castps_pd(values), _MM_SHUFFLE(0, 1, 2, 3)));
}

// Bins k and HalfPoints - k mirror each other, so each step takes four of each from both ends of
// the stream's transform, which it reads once, and writes both ends of the result; the
// coefficients come in as one stream.
__attribute__((target("avx2,fma"))) void avx2_recombine(const Complex* stream,
                                                        const PatternCoefficients& coefficients,
                                                        Complex* recombined) {
  const auto* values = reinterpret_cast<const float*>(stream);
  auto* out = reinterpret_cast<float*>(recombined);
  const __m256 real_signs = _mm256_setr_ps(-0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f, -0.0f, 0.0f);
  constexpr std::size_t Half = StepBins / 2;
  for (std::size_t index = 0; index < SweepSteps; ++index) {
    const PatternCoefficients::Step& step = coefficients.steps[index];
    for (std::size_t half = 0; half < 2; ++half) {
      // Low bins low to low + 3 mirror high bins high to high + 3, in reverse.
      const std::size_t low = low_bin(index) + half * Half;
      const std::size_t high = high_bin(index) + (1 - half) * Half;
      const __m256 low_values = _mm256_loadu_ps(values + 2 * low);
      const __m256 high_values = _mm256_loadu_ps(values + 2 * high);
      const __m256 low_beta = _mm256_loadu_ps(&step.low_beta[half * Half].real);
      const __m256 high_beta = _mm256_xor_ps(reversed(low_beta), real_signs);
      _mm256_storeu_ps(out + 2 * low,
                       recombined_bins(_mm256_loadu_ps(&step.low_alpha[half * Half].real), low_beta,
                                       low_values, reversed(high_values)));
      _mm256_storeu_ps(out + 2 * high,
                       recombined_bins(_mm256_loadu_ps(&step.high_alpha[(1 - half) * Half].real),
                                       high_beta, high_values, reversed(low_values)));
    }
  }
  recombine_rest(stream, coefficients, recombined);
}

// GCC 12's AVX-512 intrinsics start some results from an undefined register, which its
// -Wuninitialized (and -Wmaybe-uninitialized in sanitizer builds) takes for a fault once they
// are inlined; the AVX-512 code is kept out of those warnings.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

// The same at eight bins a register, a whole step at a time.
__attribute__((target("avx512f"))) inline __m512 wide_recombined_bins(__m512 alpha, __m512 beta,
                                                                      __m512 direct,
                                                                      __m512 mirrored) {
  const __m512 direct_swapped = _mm512_permute_ps(direct, _MM_SHUFFLE(2, 3, 0, 1));
  const __m512 mirrored_swapped = _mm512_permute_ps(mirrored, _MM_SHUFFLE(2, 3, 0, 1));
  const __m512 first = _mm512_fmadd_ps(_mm512_movehdup_ps(alpha), direct_swapped,
                                       _mm512_mul_ps(_mm512_moveldup_ps(beta), mirrored));
  const __m512 second = _mm512_fmsub_ps(_mm512_movehdup_ps(beta), mirrored_swapped,
                                        _mm512_mul_ps(_mm512_moveldup_ps(alpha), direct));
  // first - second in the real parts, first + second in the imaginary ones.
  return _mm512_fmaddsub_ps(_mm512_set1_ps(1.0f), first, second);
}

// Eight complex values in reverse order.
__attribute__((target("avx512f"))) inline __m512 wide_reversed(__m512 values) {
  return _mm512_castpd_ps(
      _mm512_permutexvar_pd(_mm512_setr_epi64(7, 6, 5, 4, 3, 2, 1, 0), _mm512_castps_pd(values)));
}

__attribute__((target("avx512f"))) void avx512_recombine(const Complex* stream,
                                                         const PatternCoefficients& coefficients,
                                                         Complex* recombined) {
  const auto* values = reinterpret_cast<const float*>(stream);
  auto* out = reinterpret_cast<float*>(recombined);
  const __m512i real_signs = _mm512_set1_epi64(0x80000000);
  for (std::size_t index = 0; index < SweepSteps; ++index) {
    const PatternCoefficients::Step& step = coefficients.steps[index];
    const std::size_t low = low_bin(index);
    const std::size_t high = high_bin(index);
    const __m512 low_values = _mm512_loadu_ps(values + 2 * low);
    const __m512 high_values = _mm512_loadu_ps(values + 2 * high);
    const __m512 low_beta = _mm512_loadu_ps(&step.low_beta[0].real);
    const __m512 high_beta = _mm512_castsi512_ps(
        _mm512_xor_si512(_mm512_castps_si512(wide_reversed(low_beta)), real_signs));
    _mm512_storeu_ps(out + 2 * low,
                     wide_recombined_bins(_mm512_loadu_ps(&step.low_alpha[0].real), low_beta,
                                          low_values, wide_reversed(high_values)));
    _mm512_storeu_ps(out + 2 * high,
                     wide_recombined_bins(_mm512_loadu_ps(&step.high_alpha[0].real), high_beta,
                                          high_values, wide_reversed(low_values)));
  }
  recombine_rest(stream, coefficients, recombined);
}
#pragma GCC diagnostic pop
#endif

// Half the correlation of the stream with one pattern for the alignments 0 to BlockSamples - 1:
// real parts of `transformed` for the even alignments, negated imaginary parts for the odd ones.
// The inverse transform of a real sequence's spectrum is the forward transform of its
// recombined conjugated pairs; the coefficients make that one sweep.
void recombine(const Complex* stream, const PatternCoefficients& coefficients, Complex* recombined,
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

struct RoundedCounts {
  ComparisonStats stats;
  float largest_distance = 0;
};

// Adding and removing 2^23 rounds a float of magnitude below 2^22 to the nearest integer. The
// half correlation is rounded before the half block is added back, so that the distance of
// small values from an integer is seen with all the precision they carry. The extremes are
// taken over integers, and the distances over their bit patterns, which order as the
// non-negative floats do: both then run in vector registers.
RoundedCounts portable_round_counts(const Complex* transformed) {
  constexpr float RoundingShift = 8388608.0f;
  constexpr std::int32_t HalfBlock = BlockSamples / 2;
  constexpr std::uint32_t SignBit = 0x80000000;
  const auto* values = reinterpret_cast<const float*>(transformed);
  std::int32_t lowest = HalfBlock;
  std::int32_t highest = -HalfBlock;
  std::uint32_t largest_distance = 0;
  std::int32_t sum = 0;
  for (std::size_t index = 0; index < BlockSamples; ++index) {
    const std::uint32_t negate_odd = static_cast<std::uint32_t>(index & 1) << 31;
    const float half_correlation =
        std::bit_cast<float>(std::bit_cast<std::uint32_t>(values[index]) ^ negate_odd);
    const float rounded = (half_correlation + RoundingShift) - RoundingShift;
    const std::uint32_t distance =
        std::bit_cast<std::uint32_t>(half_correlation - rounded) & ~SignBit;
    largest_distance = std::max(largest_distance, distance);
    const auto count = static_cast<std::int32_t>(rounded);
    lowest = std::min(lowest, count);
    highest = std::max(highest, count);
    sum += count;
  }
  RoundedCounts result;
  result.stats.sum = static_cast<std::uint32_t>(HalfBlock * std::int32_t{BlockSamples} + sum);
  result.stats.min = static_cast<std::uint16_t>(HalfBlock + lowest);
  result.stats.max = static_cast<std::uint16_t>(HalfBlock + highest);
  result.largest_distance = std::bit_cast<float>(largest_distance);
  return result;
}

// What the vector forms keep per lane. Even lanes hold counts, odd lanes their negations, so the
// odd lanes' extremes and sums are turned round here.
template <std::size_t Lanes>
struct LaneCounts {
  std::array<std::int32_t, Lanes> lowest;
  std::array<std::int32_t, Lanes> highest;
  std::array<std::uint32_t, Lanes> distance;
  std::array<std::int32_t, Lanes> sum;

  RoundedCounts combined() const {
    constexpr std::int32_t HalfBlock = BlockSamples / 2;
    std::int32_t total = 0;
    std::int32_t lowest_count = HalfBlock;
    std::int32_t highest_count = -HalfBlock;
    for (std::size_t lane = 0; lane < Lanes; lane += 2) {
      total += sum[lane] - sum[lane + 1];
      lowest_count = std::min({lowest_count, lowest[lane], -highest[lane + 1]});
      highest_count = std::max({highest_count, highest[lane], -lowest[lane + 1]});
    }
    RoundedCounts result;
    result.stats.sum = static_cast<std::uint32_t>(HalfBlock * std::int32_t{BlockSamples} + total);
    result.stats.min = static_cast<std::uint16_t>(HalfBlock + lowest_count);
    result.stats.max = static_cast<std::uint16_t>(HalfBlock + highest_count);
    result.largest_distance =
        std::bit_cast<float>(*std::max_element(distance.begin(), distance.end()));
    return result;
  }
};

#if defined(__x86_64__)
// The same eight values at a time, with the processor's own rounding to the nearest integer.
// Nothing is negated (see LaneCounts). Distances are compared as bit
// patterns, which keeps a NaN or an infinity the largest.
__attribute__((target("avx2"))) RoundedCounts avx2_round_counts(const Complex* transformed) {
  constexpr std::int32_t HalfBlock = BlockSamples / 2;
  constexpr std::size_t Lanes = 8;
  const auto* values = reinterpret_cast<const float*>(transformed);
  const __m256i magnitude = _mm256_set1_epi32(INT32_MAX);
  __m256i lowest = _mm256_set1_epi32(HalfBlock);
  __m256i highest = _mm256_set1_epi32(-HalfBlock);
  __m256i largest_distance = _mm256_setzero_si256();
  __m256i sum = _mm256_setzero_si256();
  for (std::size_t index = 0; index < BlockSamples; index += Lanes) {
    const __m256 half_correlation = _mm256_loadu_ps(values + index);
    const __m256i count = _mm256_cvtps_epi32(half_correlation);
    const __m256i distance = _mm256_and_si256(
        _mm256_castps_si256(_mm256_sub_ps(half_correlation, _mm256_cvtepi32_ps(count))), magnitude);
    largest_distance = _mm256_max_epu32(largest_distance, distance);
    lowest = _mm256_min_epi32(lowest, count);
    highest = _mm256_max_epi32(highest, count);
    sum = _mm256_add_epi32(sum, count);
  }
  alignas(32) LaneCounts<Lanes> lanes;
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.lowest.data()), lowest);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.highest.data()), highest);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.distance.data()), largest_distance);
  _mm256_store_si256(reinterpret_cast<__m256i*>(lanes.sum.data()), sum);
  return lanes.combined();
}

// (See the note before wide_recombined_bins.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// The same sixteen values at a time.
__attribute__((target("avx512f"))) RoundedCounts avx512_round_counts(const Complex* transformed) {
  constexpr std::int32_t HalfBlock = BlockSamples / 2;
  constexpr std::size_t Lanes = 16;
  const auto* values = reinterpret_cast<const float*>(transformed);
  const __m512i magnitude = _mm512_set1_epi32(INT32_MAX);
  __m512i lowest = _mm512_set1_epi32(HalfBlock);
  __m512i highest = _mm512_set1_epi32(-HalfBlock);
  __m512i largest_distance = _mm512_setzero_si512();
  __m512i sum = _mm512_setzero_si512();
  for (std::size_t index = 0; index < BlockSamples; index += Lanes) {
    const __m512 half_correlation = _mm512_loadu_ps(values + index);
    const __m512i count = _mm512_cvtps_epi32(half_correlation);
    const __m512i distance = _mm512_and_si512(
        _mm512_castps_si512(_mm512_sub_ps(half_correlation, _mm512_cvtepi32_ps(count))), magnitude);
    largest_distance = _mm512_max_epu32(largest_distance, distance);
    lowest = _mm512_min_epi32(lowest, count);
    highest = _mm512_max_epi32(highest, count);
    sum = _mm512_add_epi32(sum, count);
  }
  alignas(64) LaneCounts<Lanes> lanes;
  _mm512_store_si512(lanes.lowest.data(), lowest);
  _mm512_store_si512(lanes.highest.data(), highest);
  _mm512_store_si512(lanes.distance.data(), largest_distance);
  _mm512_store_si512(lanes.sum.data(), sum);
  return lanes.combined();
}
#pragma GCC diagnostic pop
#endif

RoundedCounts round_counts(const Complex* transformed, [[maybe_unused]] SpectralForm form) {
#if defined(__x86_64__)
  if (form == SpectralForm::Avx512) {
    return avx512_round_counts(transformed);
  }
  if (form == SpectralForm::Avx2) {
    return avx2_round_counts(transformed);
  }
#endif
  return portable_round_counts(transformed);
}

#if defined(__x86_64__)
// (See the note before wide_recombined_bins.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuninitialized"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
// Sixteen bits a store: each 16-bit word of the code, read little-endian, is the mask choosing +1
// or -1 for its sixteen values.
__attribute__((target("avx512f"))) void avx512_unpack_code(const EncodedSignal& code,
                                                           Complex* signal,
                                                           std::size_t offset_bits) {
  constexpr std::size_t WordBits = 16;
  float* values = reinterpret_cast<float*>(signal) + offset_bits;
  const __m512 rises = _mm512_set1_ps(1.0f);
  const __m512 others = _mm512_set1_ps(-1.0f);
  for (std::size_t word = 0; word < EncodedBytes / 2; ++word) {
    std::uint16_t bits;
    std::memcpy(&bits, code.data() + 2 * word, sizeof(bits));
    _mm512_storeu_ps(values + WordBits * word, _mm512_mask_blend_ps(bits, others, rises));
  }
}
#pragma GCC diagnostic pop
#endif

void unpack_code(const EncodedSignal& code, Complex* signal, std::size_t offset_bits,
                 [[maybe_unused]] SpectralForm form) {
#if defined(__x86_64__)
  if (form == SpectralForm::Avx512) {
    avx512_unpack_code(code, signal, offset_bits);
    return;
  }
#endif
  unpack_code(code, signal, offset_bits);
}

// Blocks whose streams' transforms are kept at once, so that each pattern's coefficients are
// read from memory once for this many blocks and then from the processor's cache.
constexpr std::size_t BatchBlocks = 8;

// Per thread, so that concurrent comparisons never share a buffer. Up to a megabyte and more, so
// it lives on the heap: in thread-local storage every thread of the process would carry it on
// its stack.
struct Workspace {
  TransformBuffer<Complex> recombined = allocate_complex(HalfPoints);
  TransformBuffer<Complex> correlation = allocate_complex(HalfPoints);
  std::vector<TransformBuffer<Complex>> streams;
  // The comparison slots' patterns, kept for as long as the same codes keep coming.
  std::vector<PreparedPattern> slot_patterns;

  // Only as many streams as the calls on this thread have needed at once.
  void keep_streams(std::size_t count) {
    while (streams.size() < count) {
      streams.push_back(allocate_complex(HalfPoints));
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

}  // namespace

namespace {

SpectralForm form_to_use(SpectralForm form) {
  if (form != SpectralForm::Fastest) {
    return spectral_form_available(form) ? form : SpectralForm::Portable;
  }
  for (const SpectralForm best : {SpectralForm::Avx512, SpectralForm::Avx2}) {
    if (spectral_form_available(best)) {
      return best;
    }
  }
  return SpectralForm::Portable;
}

}  // namespace

// The best the processor has for Fastest is found once.
SpectralForm form_for_call(SpectralForm requested_form) {
  static const SpectralForm fastest = form_to_use(SpectralForm::Fastest);
  return requested_form == SpectralForm::Fastest ? fastest : form_to_use(requested_form);
}

bool spectral_form_available(SpectralForm form) {
#if defined(__x86_64__)
  // AVX2 goes with FMA on every processor that has it; both are checked all the same.
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
  static const bool avx512 = __builtin_cpu_supports("avx512f");
  switch (form) {
    case SpectralForm::Avx512:
      return avx512;
    case SpectralForm::Avx2:
      return avx2;
    case SpectralForm::Fastest:
    case SpectralForm::Portable:
      return true;
  }
  return false;
#else
  return form == SpectralForm::Fastest || form == SpectralForm::Portable;
#endif
}

PreparedPattern::PreparedPattern(const EncodedSignal& code)
    : code_(code), coefficients_(std::make_unique_for_overwrite<PatternCoefficients>()) {
  prepare_coefficients(code, *coefficients_);
}

PreparedPattern::PreparedPattern(PreparedPattern&&) noexcept = default;
PreparedPattern& PreparedPattern::operator=(PreparedPattern&&) noexcept = default;
PreparedPattern::~PreparedPattern() = default;

std::size_t PreparedPattern::memory_bytes() {
  return sizeof(PreparedPattern) + sizeof(PatternCoefficients);
}

std::vector<UntrustedCounts> correlate_blocks(std::span<const BlockCodes> blocks,
                                              std::span<const PreparedPattern> patterns,
                                              std::span<ComparisonStats> stats,
                                              float guard_distance, SpectralForm requested_form) {
  assert(stats.size() == blocks.size() * patterns.size());
  const SpectralForm form = form_for_call(requested_form);
  // One plan for the whole call, even when a better one arrives meanwhile.
  const SpectralPlan& plan = SpectralPlan::instance();
  plan.start_patient_planning();
  const Transform transform = plan.transform();
  Workspace& workspace = thread_workspace();
  std::vector<UntrustedCounts> untrusted;
  for (std::size_t first = 0; first < blocks.size(); first += BatchBlocks) {
    const std::size_t batch = std::min(BatchBlocks, blocks.size() - first);
    // The streams' transforms, one per block, for every pattern.
    workspace.keep_streams(batch);
    for (std::size_t block = 0; block < batch; ++block) {
      unpack_code(blocks[first + block].live_code, workspace.recombined.get(), 0, form);
      unpack_code(blocks[first + block].history_code, workspace.recombined.get(), BlockSamples,
                  form);
      transform(workspace.recombined.get(), workspace.streams[block].get());
    }
    for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
      const PatternCoefficients& coefficients = patterns[pattern].coefficients();
      for (std::size_t block = 0; block < batch; ++block) {
        Complex* stream = workspace.streams[block].get();
        recombine(stream, coefficients, workspace.recombined.get(), form);
        // The last pattern's correlation goes where the stream's transform was, which is no
        // longer needed: one pattern then touches two buffers, not three.
        Complex* correlation =
            pattern + 1 == patterns.size() ? stream : workspace.correlation.get();
        transform(workspace.recombined.get(), correlation);
        const RoundedCounts counts = round_counts(correlation, form);
        if (counts.largest_distance <= guard_distance) {
          stats[(first + block) * patterns.size() + pattern] = counts.stats;
        } else {
          untrusted.push_back({first + block, pattern});
        }
      }
    }
  }
  std::sort(untrusted.begin(), untrusted.end());
  return untrusted;
}

bool correlate_patterns(const ComparisonData& data, std::size_t pattern_count, float guard_distance,
                        SpectralForm form) {
  std::vector<PreparedPattern>& prepared = thread_workspace().slot_patterns;
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    const EncodedSignal& code = data.pattern_codes[slot];
    if (slot == prepared.size()) {
      prepared.emplace_back(code);
    } else if (prepared[slot].code() != code) {
      prepared[slot] = PreparedPattern(code);
    }
  }
  const BlockCodes block{data.live_code, data.history_code};
  std::array<ComparisonStats, PatternSlots> stats;
  if (!correlate_blocks(std::span(&block, 1), std::span(prepared).first(pattern_count),
                        std::span(stats).first(pattern_count), guard_distance, form)
           .empty()) {
    return false;
  }
  std::copy_n(stats.begin(), pattern_count, data.slot_stats.begin());
  return true;
}

}  // namespace kernels::spectral
