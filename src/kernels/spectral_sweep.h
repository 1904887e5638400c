#pragma once

#include <array>
#include <cstddef>

#include "kernels/spectral_correlation.h"
#include "kernels/spectral_plan.h"

// What the single- and the double-precision correlations share: the order in which a sweep
// takes the stream's transform, the coefficients a pattern is stored as in that order, and how
// they are worked out and applied, for either precision.
namespace kernels::spectral {

// The correlation's spectrum, recombined for the inverse transform, is at every bin k a fixed
// linear function of the stream's transform at bins k and HalfPoints - k:
//   R[k] = alpha[k] conj(Z[k]) + beta[k] Z[HalfPoints - k]   (Z[HalfPoints] is Z[0]),
// whose coefficients come from the pattern alone. They fold together the separation of the
// stream's spectrum into even and odd parts, the product with the pattern's conjugated
// spectrum and the recombination of the product, so that a pattern costs one pass over the
// stream's transform as it comes from the plan, with no split or mirrored copies.
//
// The sweep takes the bins in steps: step i has the eight low bins 1 + 8i to 8 + 8i and the eight
// high bins that mirror them (narrower registers take a step in parts), and the coefficients are
// stored in the order the steps read them, one stream per pattern. Bin 0 and the few bins between
// the last low and the first high bins are taken one by one.
inline constexpr std::size_t StepBins = 8;
inline constexpr std::size_t SweepSteps = (HalfPoints / 2 - 1) / StepBins;
inline constexpr std::size_t MiddleFirst = 1 + SweepSteps * StepBins;
inline constexpr std::size_t MiddleLast = HalfPoints - MiddleFirst;
static_assert(2 * (MiddleFirst + StepBins) > HalfPoints && MiddleFirst <= MiddleLast);

// Where the sweep's step `step` starts its high bins: they mirror its low bins in reverse.
constexpr std::size_t low_bin(std::size_t step) {
  return 1 + step * StepBins;
}
constexpr std::size_t high_bin(std::size_t step) {
  return HalfPoints - low_bin(step) - (StepBins - 1);
}

// beta[HalfPoints - k] is -conj(beta[k]), so the high bins' betas are not stored.
template <typename Value>
struct alignas(64) SweepCoefficients {
  // Per step: alpha and beta of the low bins, then alpha of the high bins.
  struct Step {
    std::array<Value, StepBins> low_alpha;
    std::array<Value, StepBins> low_beta;
    std::array<Value, StepBins> high_alpha;
  };
  std::array<Step, SweepSteps> steps;
  // Bin 0, then bins MiddleFirst to MiddleLast.
  std::array<Value, MiddleLast - MiddleFirst + 2> rest_alpha;
  std::array<Value, MiddleLast - MiddleFirst + 2> rest_beta;

  // Keeps the coefficients of one bin where the sweep looks for them.
  void store(std::size_t bin, Value alpha, Value beta) {
    if (bin == 0 || (bin >= MiddleFirst && bin <= MiddleLast)) {
      const std::size_t index = bin == 0 ? 0 : bin - MiddleFirst + 1;
      rest_alpha[index] = alpha;
      rest_beta[index] = beta;
    } else if (bin < MiddleFirst) {
      Step& step = steps[(bin - 1) / StepBins];
      step.low_alpha[(bin - 1) % StepBins] = alpha;
      step.low_beta[(bin - 1) % StepBins] = beta;
    } else {
      const std::size_t index = (HalfPoints - bin - 1) / StepBins;
      steps[index].high_alpha[bin - high_bin(index)] = alpha;
    }
  }
};

// The form a call asked for: the best the processor has for Fastest, or the portable form where
// the processor lacks the one asked for.
SpectralForm form_for_call(SpectralForm requested_form);

// A complex value in double precision, worked out by hand: the library's complex product
// checks for infinities at every step, which costs milliseconds over three patterns.
struct Wide {
  double real;
  double imaginary;
};

// With W = e^(-2 pi i k / StreamPoints) = c + i s, twice the pattern's spectrum at bin k is
// P[k] = (1 - iW) Zp[k] + (1 + iW) conj(Zp[HalfPoints - k]), Zp being the transform of the
// pattern's values packed as the stream's are; the weights are conj(P) scaled so that the
// unnormalised inverse gives half the correlation. Working the stream's spectrum, the product and
// the recombination through gives
//   alpha[k] = 2 (1 + s) conj(V[k]) + 2 (1 - s) V[HalfPoints - k]
//   beta[k]  = 2 i c (V[HalfPoints - k] - conj(V[k]))
// for the weights V. Computed in double precision, rounded once to the coefficients' precision.
template <typename SpectrumValue, typename Value>
void store_coefficients(const SpectrumValue* spectrum, SweepCoefficients<Value>& coefficients) {
  using Part = decltype(Value::real);
  const SpectralPlan& plan = SpectralPlan::instance();
  const double* cosines = plan.twiddles_real();
  const double* sines = plan.twiddles_imaginary();
  // (1 + s - ic) Zp[k] + (1 - s + ic) conj(Zp[HalfPoints - k]), conjugated and scaled.
  const auto weight = [spectrum, cosines, sines](std::size_t bin) {
    constexpr double Scale = 1.0 / (8.0 * StreamPoints);
    const double c = cosines[bin];
    const double s = sines[bin];
    const SpectrumValue& direct = spectrum[bin % HalfPoints];
    const SpectrumValue& mirrored = spectrum[(HalfPoints - bin) % HalfPoints];
    const double real = (1 + s) * direct.real + c * direct.imaginary + (1 - s) * mirrored.real +
                        c * mirrored.imaginary;
    const double imaginary = (1 + s) * direct.imaginary - c * direct.real + c * mirrored.real -
                             (1 - s) * mirrored.imaginary;
    return Wide{Scale * real, -Scale * imaginary};
  };
  for (std::size_t bin = 0; bin < HalfPoints; ++bin) {
    const double c = cosines[bin];
    const double s = sines[bin];
    const Wide direct = weight(bin);
    const Wide mirrored = weight(HalfPoints - bin);
    const double alpha_real = 2 * (1 + s) * direct.real + 2 * (1 - s) * mirrored.real;
    const double alpha_imaginary =
        -2 * (1 + s) * direct.imaginary + 2 * (1 - s) * mirrored.imaginary;
    const double beta_real = -2 * c * (mirrored.imaginary + direct.imaginary);
    const double beta_imaginary = 2 * c * (mirrored.real - direct.real);
    coefficients.store(bin, {static_cast<Part>(alpha_real), static_cast<Part>(alpha_imaginary)},
                       {static_cast<Part>(beta_real), static_cast<Part>(beta_imaginary)});
  }
}

template <typename Value>
Value negated_conjugate(const Value& value) {
  return {-value.real, value.imaginary};
}

template <typename Value>
Value recombined_bin(const Value& alpha, const Value& beta, const Value& direct,
                     const Value& mirrored) {
  return {alpha.real * direct.real + alpha.imaginary * direct.imaginary +
              beta.real * mirrored.real - beta.imaginary * mirrored.imaginary,
          alpha.imaginary * direct.real - alpha.real * direct.imaginary +
              beta.real * mirrored.imaginary + beta.imaginary * mirrored.real};
}

// Bin 0, whose mirror is itself, and the bins between the steps' low and high bins.
template <typename Value>
void recombine_rest(const Value* stream, const SweepCoefficients<Value>& coefficients,
                    Value* recombined) {
  recombined[0] =
      recombined_bin(coefficients.rest_alpha[0], coefficients.rest_beta[0], stream[0], stream[0]);
  for (std::size_t bin = MiddleFirst; bin <= MiddleLast; ++bin) {
    const std::size_t index = bin - MiddleFirst + 1;
    recombined[bin] = recombined_bin(coefficients.rest_alpha[index], coefficients.rest_beta[index],
                                     stream[bin], stream[HalfPoints - bin]);
  }
}

template <typename Value>
void portable_recombine(const Value* stream, const SweepCoefficients<Value>& coefficients,
                        Value* recombined) {
  for (std::size_t index = 0; index < SweepSteps; ++index) {
    const typename SweepCoefficients<Value>::Step& step = coefficients.steps[index];
    const std::size_t low = low_bin(index);
    const std::size_t high = high_bin(index);
    for (std::size_t bin = 0; bin < StepBins; ++bin) {
      const std::size_t mirror = StepBins - 1 - bin;
      recombined[low + bin] = recombined_bin(step.low_alpha[bin], step.low_beta[bin],
                                             stream[low + bin], stream[high + mirror]);
      recombined[high + bin] =
          recombined_bin(step.high_alpha[bin], negated_conjugate(step.low_beta[mirror]),
                         stream[high + bin], stream[low + mirror]);
    }
  }
  recombine_rest(stream, coefficients, recombined);
}

}  // namespace kernels::spectral
