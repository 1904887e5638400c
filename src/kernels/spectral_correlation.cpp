#include "kernels/spectral_correlation.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>

#include "kernels/spectral_plan.h"

// AVX2 and portable versions of the glue around the transforms, chosen when the program loads.
// ThreadSanitizer instruments the resolvers that pick them, and they run before it has started,
// so its builds keep the portable versions only.
#if defined(__SANITIZE_THREAD__)
#define QUORVEL_AVX2_CLONES
#else
#define QUORVEL_AVX2_CLONES __attribute__((target_clones("avx2", "default")))
#endif

namespace kernels::spectral {

namespace {

// In memory order the stream's rise bits run backwards in time. Correlating in that order gives
// the alignments in reverse, which the statistics do not mind.
constexpr std::size_t BitsPerByte = 8;
constexpr std::size_t Bins = HalfPoints + 1;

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

// A spectrum over bins 0 to HalfPoints, real and imaginary parts apart so that the per-bin
// arithmetic runs in full vector registers, and also in reverse bin order, since every bin is
// combined with its mirror image.
struct SplitSpectrum {
  std::array<float, Bins> real;
  std::array<float, Bins> imaginary;
  std::array<float, Bins> mirrored_real;
  std::array<float, Bins> mirrored_imaginary;
};

// A pattern's spectrum, conjugated and scaled for the correlation, and the code it came from.
struct PatternSpectrum {
  EncodedSignal code{};
  bool valid = false;
  SplitSpectrum weights;
};

// Per thread, so that concurrent comparisons never share a buffer; the patterns' spectra are
// kept for as long as the same codes keep coming. Close to a megabyte, so it lives on the heap:
// in thread-local storage every thread of the process would carry it on its stack.
struct Workspace {
  TransformBuffer<Complex> signal = allocate_complex(HalfPoints);
  TransformBuffer<Complex> transformed = allocate_complex(HalfPoints);
  SplitSpectrum stream;
  SplitSpectrum parts;
  std::array<PatternSpectrum, PatternSlots> patterns;
};

// even + twiddle × odd, where even = direct + mirrored and odd = -i (direct - mirrored): the
// step between the spectrum of a real sequence and the transform of its values taken in pairs.
struct Combined {
  float real;
  float imaginary;
};
inline Combined combine(float direct_real, float direct_imaginary, float mirrored_real,
                        float mirrored_imaginary, float twiddle_real, float twiddle_imaginary) {
  const float even_real = direct_real + mirrored_real;
  const float even_imaginary = direct_imaginary + mirrored_imaginary;
  const float odd_real = direct_imaginary - mirrored_imaginary;
  const float odd_imaginary = mirrored_real - direct_real;
  return {even_real + twiddle_real * odd_real - twiddle_imaginary * odd_imaginary,
          even_imaginary + twiddle_real * odd_imaginary + twiddle_imaginary * odd_real};
}

// The code's bits as ±1 values into the signal's real values from `offset_bits` on.
void unpack_code(const EncodedSignal& code, Complex* signal, std::size_t offset_bits) {
  float* values = reinterpret_cast<float*>(signal) + offset_bits;
  for (std::size_t byte = 0; byte < EncodedBytes; ++byte) {
    std::memcpy(values + BitsPerByte * byte, SignedBitsOfByte[code[byte]].data(),
                sizeof(SignedBits));
  }
}

// Bin HalfPoints - k of each part, for k = 0 to HalfPoints.
void mirror(SplitSpectrum& spectrum) {
  for (std::size_t bin = 0; bin < Bins; ++bin) {
    spectrum.mirrored_real[bin] = spectrum.real[HalfPoints - bin];
    spectrum.mirrored_imaginary[bin] = spectrum.imaginary[HalfPoints - bin];
  }
}

// Twice the spectrum of the real sequence held in the workspace's signal: the half-length
// transform of its values in pairs, then separated into the parts of even and odd index. The
// transform's output is first set out in split parts, its bin 0 repeated as bin HalfPoints.
QUORVEL_AVX2_CLONES void real_spectrum(const SpectralPlan& plan, Workspace& workspace,
                                       SplitSpectrum& spectrum) {
  plan.transform(workspace.signal.get(), workspace.transformed.get());
  SplitSpectrum& parts = workspace.parts;
  const Complex* transformed = workspace.transformed.get();
  for (std::size_t bin = 0; bin < HalfPoints; ++bin) {
    parts.real[bin] = transformed[bin].real;
    parts.imaginary[bin] = transformed[bin].imaginary;
  }
  parts.real[HalfPoints] = transformed[0].real;
  parts.imaginary[HalfPoints] = transformed[0].imaginary;
  mirror(parts);
  const float* twiddles_real = plan.twiddles_real();
  const float* twiddles_imaginary = plan.twiddles_imaginary();
  for (std::size_t bin = 0; bin < Bins; ++bin) {
    const Combined value =
        combine(parts.real[bin], parts.imaginary[bin], parts.mirrored_real[bin],
                -parts.mirrored_imaginary[bin], twiddles_real[bin], twiddles_imaginary[bin]);
    spectrum.real[bin] = value.real;
    spectrum.imaginary[bin] = value.imaginary;
  }
  mirror(spectrum);
}

void prepare_pattern(const SpectralPlan& plan, Workspace& workspace, PatternSpectrum& pattern,
                     const EncodedSignal& code) {
  pattern.valid = false;
  unpack_code(code, workspace.signal.get(), 0);
  float* values = reinterpret_cast<float*>(workspace.signal.get());
  std::fill(values + BlockSamples, values + StreamPoints, 0.0f);
  SplitSpectrum& weights = pattern.weights;
  real_spectrum(plan, workspace, weights);
  // Conjugated for a correlation. The scale makes twice the stream's spectrum times the weights,
  // after the unnormalised inverse, half the correlation.
  constexpr float Scale = 1.0f / (8.0f * StreamPoints);
  for (std::size_t bin = 0; bin < Bins; ++bin) {
    weights.real[bin] *= Scale;
    weights.imaginary[bin] *= -Scale;
    weights.mirrored_real[bin] *= Scale;
    weights.mirrored_imaginary[bin] *= -Scale;
  }
  pattern.code = code;
  pattern.valid = true;
}

// Half the correlation of the stream with one pattern for the alignments 0 to BlockSamples - 1:
// real parts of `transformed` for the even alignments, negated imaginary parts for the odd ones.
// The inverse transform of a real sequence's spectrum is the forward transform of its conjugated
// pairs, recombined from each bin and its mirror image.
QUORVEL_AVX2_CLONES void correlate(const SpectralPlan& plan, Workspace& workspace,
                                   const SplitSpectrum& weights) {
  const SplitSpectrum& stream = workspace.stream;
  Complex* recombined = workspace.signal.get();
  const float* twiddles_real = plan.twiddles_real();
  const float* twiddles_imaginary = plan.twiddles_imaginary();
  for (std::size_t bin = 0; bin < HalfPoints; ++bin) {
    const float product_real =
        stream.real[bin] * weights.real[bin] - stream.imaginary[bin] * weights.imaginary[bin];
    const float product_imaginary =
        stream.real[bin] * weights.imaginary[bin] + stream.imaginary[bin] * weights.real[bin];
    const float mirror_real = stream.mirrored_real[bin] * weights.mirrored_real[bin] -
                              stream.mirrored_imaginary[bin] * weights.mirrored_imaginary[bin];
    const float mirror_imaginary = stream.mirrored_real[bin] * weights.mirrored_imaginary[bin] +
                                   stream.mirrored_imaginary[bin] * weights.mirrored_real[bin];
    const Combined value = combine(product_real, -product_imaginary, mirror_real, mirror_imaginary,
                                   twiddles_real[bin], twiddles_imaginary[bin]);
    recombined[bin] = {value.real, value.imaginary};
  }
  plan.transform(recombined, workspace.transformed.get());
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
QUORVEL_AVX2_CLONES RoundedCounts round_counts(const Complex* transformed) {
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

}  // namespace

bool correlate_patterns(const ComparisonData& data, std::size_t pattern_count,
                        float guard_distance) {
  const SpectralPlan& plan = SpectralPlan::instance();
  thread_local std::unique_ptr<Workspace> thread_workspace;
  if (!thread_workspace) {
    thread_workspace = std::make_unique<Workspace>();
  }
  Workspace& workspace = *thread_workspace;
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    PatternSpectrum& pattern = workspace.patterns[slot];
    if (!pattern.valid || pattern.code != data.pattern_codes[slot]) {
      prepare_pattern(plan, workspace, pattern, data.pattern_codes[slot]);
    }
  }
  unpack_code(data.live_code, workspace.signal.get(), 0);
  unpack_code(data.history_code, workspace.signal.get(), BlockSamples);
  real_spectrum(plan, workspace, workspace.stream);
  std::array<ComparisonStats, PatternSlots> stats;
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    correlate(plan, workspace, workspace.patterns[slot].weights);
    const RoundedCounts counts = round_counts(workspace.transformed.get());
    if (!(counts.largest_distance <= guard_distance)) {
      return false;
    }
    stats[slot] = counts.stats;
  }
  std::copy_n(stats.begin(), pattern_count, data.slot_stats.begin());
  return true;
}

}  // namespace kernels::spectral
