#include "kernels/spectral_plan.h"

#include <fftw3.h>

#include <cmath>
#include <numbers>
#include <string>

namespace kernels::spectral {

namespace {

static_assert(sizeof(Complex) == sizeof(fftwf_complex));

// All that FFTW's planner knows; empty if it cannot say.
std::string wisdom_text() {
  char* wisdom = fftwf_export_wisdom_to_string();
  if (wisdom == nullptr) {
    return {};
  }
  std::string text = wisdom;
  fftwf_free(wisdom);
  return text;
}

}  // namespace

void FftwFree::operator()(void* memory) const {
  fftwf_free(memory);
}

TransformBuffer<Complex> allocate_complex(std::size_t count) {
  return TransformBuffer<Complex>(reinterpret_cast<Complex*>(fftwf_alloc_complex(count)));
}

const SpectralPlan& SpectralPlan::instance(PlanCache* cache) {
  // Made once; static initialisation keeps concurrent first calls from planning twice, and FFTW's
  // planner is used nowhere else.
  static const SpectralPlan plan(cache);
  return plan;
}

SpectralPlan::SpectralPlan(PlanCache* cache) {
  for (std::size_t point = 0; point <= HalfPoints; ++point) {
    const double angle = -2 * std::numbers::pi * static_cast<double>(point) / StreamPoints;
    twiddles_real_[point] = static_cast<float>(std::cos(angle));
    twiddles_imaginary_[point] = static_cast<float>(std::sin(angle));
  }
  if (cache != nullptr) {
    // Text that does not parse as plans is ignored.
    fftwf_import_wisdom_from_string(cache->load().c_str());
  }
  const std::string known_wisdom = wisdom_text();
  // Measuring overwrites the arrays, so it plans on arrays of its own.
  const TransformBuffer<Complex> input = allocate_complex(HalfPoints);
  const TransformBuffer<Complex> output = allocate_complex(HalfPoints);
  plan_ =
      fftwf_plan_dft_1d(static_cast<int>(HalfPoints), reinterpret_cast<fftwf_complex*>(input.get()),
                        reinterpret_cast<fftwf_complex*>(output.get()), FFTW_FORWARD, FFTW_MEASURE);
  // Saved whenever this plan had to be measured: missing, stale or foreign plans are replaced.
  if (cache != nullptr) {
    if (std::string wisdom = wisdom_text(); wisdom != known_wisdom) {
      cache->save(wisdom);
    }
  }
}

SpectralPlan::~SpectralPlan() {
  fftwf_destroy_plan(static_cast<fftwf_plan>(plan_));
}

void SpectralPlan::transform(const Complex* input, Complex* output) const {
  // FFTW's new-array execution does not write its input for an out-of-place complex transform.
  fftwf_execute_dft(static_cast<fftwf_plan>(plan_),
                    reinterpret_cast<fftwf_complex*>(const_cast<Complex*>(input)),
                    reinterpret_cast<fftwf_complex*>(output));
}

}  // namespace kernels::spectral
