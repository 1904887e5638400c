#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <numbers>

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

// The sweep over a transform of `Points` complex points (a stream of twice as many values).
template <std::size_t Points>
struct SweepShape {
  static constexpr std::size_t HalfPoints = Points;
  static constexpr std::size_t StreamPoints = 2 * Points;
  static constexpr std::size_t Steps = (Points / 2 - 1) / StepBins;
  static constexpr std::size_t MiddleFirst = 1 + Steps * StepBins;
  static constexpr std::size_t MiddleLast = Points - MiddleFirst;
  static_assert(2 * (MiddleFirst + StepBins) > Points && MiddleFirst <= MiddleLast);
  // Bin 0, then bins MiddleFirst to MiddleLast.
  static constexpr std::size_t RestBins = MiddleLast - MiddleFirst + 2;

  // Where the sweep's step `step` starts its high bins: they mirror its low bins in reverse.
  static constexpr std::size_t low_bin(std::size_t step) { return 1 + step * StepBins; }
  static constexpr std::size_t high_bin(std::size_t step) {
    return Points - low_bin(step) - (StepBins - 1);
  }
};

// The sweep of one block's transform.
using BlockSweep = SweepShape<HalfPoints>;
inline constexpr std::size_t SweepSteps = BlockSweep::Steps;
inline constexpr std::size_t MiddleFirst = BlockSweep::MiddleFirst;
inline constexpr std::size_t MiddleLast = BlockSweep::MiddleLast;
inline constexpr std::size_t RestBins = BlockSweep::RestBins;
constexpr std::size_t low_bin(std::size_t step) {
  return BlockSweep::low_bin(step);
}
constexpr std::size_t high_bin(std::size_t step) {
  return BlockSweep::high_bin(step);
}

// beta[HalfPoints - k] is -conj(beta[k]), so the high bins' betas are not stored.
template <typename Value, std::size_t Points = HalfPoints>
struct alignas(64) SweepCoefficients {
  using Part = decltype(Value::real);
  using Shape = SweepShape<Points>;
  // Per step: alpha and beta of the low bins, then alpha of the high bins.
  struct Step {
    std::array<Value, StepBins> low_alpha;
    std::array<Value, StepBins> low_beta;
    std::array<Value, StepBins> high_alpha;
  };
  std::array<Step, Shape::Steps> steps;
  std::array<Value, Shape::RestBins> rest_alpha;
  std::array<Value, Shape::RestBins> rest_beta;

  // Keeps the coefficients of one bin where the sweep looks for them.
  void store(std::size_t bin, Value alpha, Value beta) {
    if (bin == 0 || (bin >= Shape::MiddleFirst && bin <= Shape::MiddleLast)) {
      const std::size_t index = bin == 0 ? 0 : bin - Shape::MiddleFirst + 1;
      rest_alpha[index] = alpha;
      rest_beta[index] = beta;
    } else if (bin < Shape::MiddleFirst) {
      Step& step = steps[(bin - 1) / StepBins];
      step.low_alpha[(bin - 1) % StepBins] = alpha;
      step.low_beta[(bin - 1) % StepBins] = beta;
    } else {
      const std::size_t index = (Points - bin - 1) / StepBins;
      steps[index].high_alpha[bin - Shape::high_bin(index)] = alpha;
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

// e^(-2 pi i k / (2 Points)) for k = 0 to Points, real and imaginary parts apart, in double
// precision; made once per size.
template <std::size_t Points>
struct Twiddles {
  std::array<double, Points + 1> real;
  std::array<double, Points + 1> imaginary;

  static const Twiddles& instance() {
    static const Twiddles* const twiddles = [] {
      auto* made = new Twiddles;
      for (std::size_t point = 0; point <= Points; ++point) {
        const double angle =
            -2 * std::numbers::pi * static_cast<double>(point) / static_cast<double>(2 * Points);
        made->real[point] = std::cos(angle);
        made->imaginary[point] = std::sin(angle);
      }
      return made;
    }();
    return *twiddles;
  }
};

// With W = e^(-2 pi i k / StreamPoints) = c + i s, twice the pattern's spectrum at bin k is
// P[k] = (1 - iW) Zp[k] + (1 + iW) conj(Zp[HalfPoints - k]), Zp being the transform of the
// pattern's values packed as the stream's are; the weights are conj(P) scaled so that the
// unnormalised inverse gives half the correlation. Working the stream's spectrum, the product and
// the recombination through gives
//   alpha[k] = 2 (1 + s) conj(V[k]) + 2 (1 - s) V[HalfPoints - k]
//   beta[k]  = 2 i c (V[HalfPoints - k] - conj(V[k]))
// for the weights V. Computed in double precision, rounded once to the coefficients' precision;
// `coefficients` keeps each bin's with store(bin, alpha, beta). The sizes are the coefficients'.
template <typename SpectrumValue, typename Coefficients>
void store_coefficients(const SpectrumValue* spectrum, Coefficients& coefficients) {
  using Part = typename Coefficients::Part;
  constexpr std::size_t Points = Coefficients::Shape::HalfPoints;
  const Twiddles<Points>& twiddles = Twiddles<Points>::instance();
  const double* cosines = twiddles.real.data();
  const double* sines = twiddles.imaginary.data();
  // (1 + s - ic) Zp[k] + (1 - s + ic) conj(Zp[HalfPoints - k]), conjugated and scaled.
  const auto weight = [spectrum, cosines, sines](std::size_t bin) {
    constexpr double Scale = 1.0 / (8.0 * 2 * Points);
    const double c = cosines[bin];
    const double s = sines[bin];
    const SpectrumValue& direct = spectrum[bin % Points];
    const SpectrumValue& mirrored = spectrum[(Points - bin) % Points];
    const double real = (1 + s) * direct.real + c * direct.imaginary + (1 - s) * mirrored.real +
                        c * mirrored.imaginary;
    const double imaginary = (1 + s) * direct.imaginary - c * direct.real + c * mirrored.real -
                             (1 - s) * mirrored.imaginary;
    return Wide{Scale * real, -Scale * imaginary};
  };
  for (std::size_t bin = 0; bin < Points; ++bin) {
    const double c = cosines[bin];
    const double s = sines[bin];
    const Wide direct = weight(bin);
    const Wide mirrored = weight(Points - bin);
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
template <typename Value, std::size_t Points>
void recombine_rest(const Value* stream, const SweepCoefficients<Value, Points>& coefficients,
                    Value* recombined) {
  using Shape = SweepShape<Points>;
  recombined[0] =
      recombined_bin(coefficients.rest_alpha[0], coefficients.rest_beta[0], stream[0], stream[0]);
  for (std::size_t bin = Shape::MiddleFirst; bin <= Shape::MiddleLast; ++bin) {
    const std::size_t index = bin - Shape::MiddleFirst + 1;
    recombined[bin] = recombined_bin(coefficients.rest_alpha[index], coefficients.rest_beta[index],
                                     stream[bin], stream[Points - bin]);
  }
}

template <typename Value, std::size_t Points>
void portable_recombine(const Value* stream, const SweepCoefficients<Value, Points>& coefficients,
                        Value* recombined) {
  using Shape = SweepShape<Points>;
  for (std::size_t index = 0; index < Shape::Steps; ++index) {
    const typename SweepCoefficients<Value, Points>::Step& step = coefficients.steps[index];
    const std::size_t low = Shape::low_bin(index);
    const std::size_t high = Shape::high_bin(index);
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
