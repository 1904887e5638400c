#pragma once

#include <array>
#include <cstddef>
#include <memory>

#include "kernels/kernel_types.h"
#include "kernels/plan_cache.h"

namespace kernels::spectral {

// The stream of history and live code, one real value per rise bit, is transformed as half as
// many complex points: the even bits as real parts, the odd bits as imaginary parts.
inline constexpr std::size_t StreamPoints = 2 * BlockSamples;
inline constexpr std::size_t HalfPoints = StreamPoints / 2;

// Layout of FFTW's single-precision complex number.
struct Complex {
  float real;
  float imaginary;
};

struct FftwFree {
  void operator()(void* memory) const;
};

// Memory aligned as the transform's plan requires.
template <typename Value>
using TransformBuffer = std::unique_ptr<Value[], FftwFree>;
TransformBuffer<Complex> allocate_complex(std::size_t count);

// The one transform every spectral comparison uses: a forward complex DFT of HalfPoints points,
// out of place. It is planned once per process, on first use, with measured plans.
class SpectralPlan {
 public:
  // The first call plans, starting from the plans in `cache` when one is given and saving there
  // what it had to measure, so that later runs start at once; later calls return that plan.
  static const SpectralPlan& instance(PlanCache* cache = nullptr);

  // `input` and `output` come from allocate_complex and do not overlap.
  void transform(const Complex* input, Complex* output) const;

  // e^(-2 pi i k / StreamPoints) for k = 0 to HalfPoints, real and imaginary parts apart.
  const float* twiddles_real() const { return twiddles_real_.data(); }
  const float* twiddles_imaginary() const { return twiddles_imaginary_.data(); }

  SpectralPlan(const SpectralPlan&) = delete;
  SpectralPlan& operator=(const SpectralPlan&) = delete;

 private:
  explicit SpectralPlan(PlanCache* cache);
  ~SpectralPlan();

  void* plan_ = nullptr;
  std::array<float, HalfPoints + 1> twiddles_real_;
  std::array<float, HalfPoints + 1> twiddles_imaginary_;
};

}  // namespace kernels::spectral
