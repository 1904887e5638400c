#include "kernels/spectral_plan.h"

#include <fftw3.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <system_error>

namespace kernels::spectral {

namespace {

static_assert(sizeof(Complex) == sizeof(fftwf_complex));

// Where measured plans are kept between runs; empty when the user has no cache directory.
std::filesystem::path wisdom_path() {
  std::filesystem::path cache;
  if (const char* xdg_cache = std::getenv("XDG_CACHE_HOME"); xdg_cache != nullptr && *xdg_cache) {
    cache = xdg_cache;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home) {
    cache = std::filesystem::path(home) / ".cache";
  } else {
    return {};
  }
  return cache / "quorvel" / "fftw-wisdom-float";
}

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

// Written beside the target and renamed over it, so that a process reading the wisdom while
// another one saves it never sees half a file. A failure only costs the next run its planning.
void save_wisdom(const std::filesystem::path& path, const std::string& text) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  const std::filesystem::path temporary = path.string() + ".new" + std::to_string(::getpid());
  {
    std::ofstream file(temporary, std::ios::trunc);
    file << text;
    if (!file.flush()) {
      std::filesystem::remove(temporary, error);
      return;
    }
  }
  std::filesystem::rename(temporary, path, error);
  if (error) {
    std::filesystem::remove(temporary, error);
  }
}

}  // namespace

void FftwFree::operator()(void* memory) const {
  fftwf_free(memory);
}

TransformBuffer<Complex> allocate_complex(std::size_t count) {
  return TransformBuffer<Complex>(reinterpret_cast<Complex*>(fftwf_alloc_complex(count)));
}

const SpectralPlan& SpectralPlan::instance() {
  // Made once; static initialisation keeps concurrent first calls from planning twice, and FFTW's
  // planner is used nowhere else.
  static const SpectralPlan plan;
  return plan;
}

SpectralPlan::SpectralPlan() {
  for (std::size_t point = 0; point <= HalfPoints; ++point) {
    const double angle = -2 * std::numbers::pi * static_cast<double>(point) / StreamPoints;
    twiddles_real_[point] = static_cast<float>(std::cos(angle));
    twiddles_imaginary_[point] = static_cast<float>(std::sin(angle));
  }
  const std::filesystem::path path = wisdom_path();
  if (!path.empty()) {
    fftwf_import_wisdom_from_filename(path.c_str());
  }
  const std::string known_wisdom = wisdom_text();
  // Measuring overwrites the arrays, so it plans on arrays of its own.
  const TransformBuffer<Complex> input = allocate_complex(HalfPoints);
  const TransformBuffer<Complex> output = allocate_complex(HalfPoints);
  plan_ =
      fftwf_plan_dft_1d(static_cast<int>(HalfPoints), reinterpret_cast<fftwf_complex*>(input.get()),
                        reinterpret_cast<fftwf_complex*>(output.get()), FFTW_FORWARD, FFTW_MEASURE);
  // Saved whenever this plan had to be measured: a missing, stale or foreign file is replaced.
  if (!path.empty()) {
    if (std::string wisdom = wisdom_text(); wisdom != known_wisdom) {
      save_wisdom(path, wisdom);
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
