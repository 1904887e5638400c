/*
 * Counts, for each pattern, the agreeing bits at every alignment along history followed by live,
 * and reduces the counts to sum, minimum and maximum. The constructor stores each pattern's
 * conjugated spectrum; compare then needs one forward transform for the stream and one inverse per
 * pattern. All transforms share one set of buffers, so an object serves one call at a time.
 */
#include "fftw_yardstick.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace bench {

namespace {

// History and live together: 2 * 18432 = 36864 points. A real transform of that length has 18433
// distinct bins, the rest being their conjugates.
constexpr std::size_t StreamPoints = 2 * kernels::BlockSamples;
constexpr std::size_t Bins = StreamPoints / 2 + 1;

// Rise bit j of a code in time order: sample j is at bit 18431 - j.
double signed_bit(const kernels::EncodedSignal& code, std::size_t sample) {
  // Sample 0 is at position 18431, bit 7 of byte 2303; the last sample is bit 0 of byte 0.
  const std::size_t position = kernels::BlockSamples - 1 - sample;
  return ((code[position / 8] >> (position % 8)) & 1) != 0 ? 1.0 : -1.0;
}

}  // namespace

struct FftwYardstick::Buffers {
  // Members are initialised in declaration order, so the arrays must stay above the plans that are
  // bound to them.
  double* signal = fftw_alloc_real(StreamPoints);
  fftw_complex* spectrum = fftw_alloc_complex(Bins);
  fftw_complex* product = fftw_alloc_complex(Bins);
  double* correlation = fftw_alloc_real(StreamPoints);
  // FFTW_MEASURE overwrites the arrays while planning, so they are filled only after both plans
  // exist.
  fftw_plan forward =
      fftw_plan_dft_r2c_1d(static_cast<int>(StreamPoints), signal, spectrum, FFTW_MEASURE);
  fftw_plan inverse =
      fftw_plan_dft_c2r_1d(static_cast<int>(StreamPoints), product, correlation, FFTW_MEASURE);
  std::array<std::vector<std::complex<double>>, kernels::PatternSlots> pattern_spectra;

  ~Buffers() {
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
    fftw_free(signal);
    fftw_free(spectrum);
    fftw_free(product);
    fftw_free(correlation);
  }
};

FftwYardstick::FftwYardstick(const kernels::PatternCodes& patterns)
    : buffers_(std::make_unique<Buffers>()) {
  Buffers& buffers = *buffers_;
  for (std::size_t slot = 0; slot < kernels::PatternSlots; ++slot) {
    // The zeros after the pattern keep the circular correlation from wrapping at alignments up to
    // BlockSamples.
    std::fill(buffers.signal, buffers.signal + StreamPoints, 0.0);
    for (std::size_t sample = 0; sample < kernels::BlockSamples; ++sample) {
      buffers.signal[sample] = signed_bit(patterns[slot], sample);
    }
    fftw_execute(buffers.forward);
    buffers.pattern_spectra[slot].resize(Bins);
    for (std::size_t bin = 0; bin < Bins; ++bin) {
      // The conjugate turns the later product into a correlation instead of a convolution.
      buffers.pattern_spectra[slot][bin] =
          std::conj(std::complex<double>(buffers.spectrum[bin][0], buffers.spectrum[bin][1]));
    }
  }
}

// Defined here because unique_ptr needs the complete Buffers type to delete it.
FftwYardstick::~FftwYardstick() = default;

void FftwYardstick::compare(const kernels::EncodedSignal& history,
                            const kernels::EncodedSignal& live, std::size_t pattern_count,
                            kernels::SlotStats& slot_stats) {
  Buffers& buffers = *buffers_;
  for (std::size_t sample = 0; sample < kernels::BlockSamples; ++sample) {
    buffers.signal[sample] = signed_bit(history, sample);
    buffers.signal[kernels::BlockSamples + sample] = signed_bit(live, sample);
  }
  fftw_execute(buffers.forward);
  for (std::size_t slot = 0; slot < pattern_count; ++slot) {
    for (std::size_t bin = 0; bin < Bins; ++bin) {
      // The stream's spectrum is reused for every slot. The product is rebuilt each time, as the
      // inverse transform may destroy its input.
      const std::complex<double> product =
          std::complex<double>(buffers.spectrum[bin][0], buffers.spectrum[bin][1]) *
          buffers.pattern_spectra[slot][bin];
      buffers.product[bin][0] = product.real();
      buffers.product[bin][1] = product.imag();
    }
    fftw_execute(buffers.inverse);
    kernels::ComparisonStats stats{0, 0xFFFF, 0};
    // Alignment 0, history alone, is left out; the last one, BlockSamples, is live alone.
    for (std::size_t alignment = 1; alignment <= kernels::BlockSamples; ++alignment) {
      // A_k = (N + C_k) / 2, with FFTW's transforms unnormalised.
      const double correlation = buffers.correlation[alignment] / StreamPoints;
      // Agreements less disagreements give the correlation: 18432 means all bits agree, 0 gives
      // 9216 and -18432 gives 0. Rounding removes the floating-point error.
      const auto count =
          static_cast<std::uint16_t>(std::lround((kernels::BlockSamples + correlation) / 2));
      stats.sum += count;
      stats.min = std::min(stats.min, count);
      stats.max = std::max(stats.max, count);
    }
    slot_stats[slot] = stats;
  }
}

}  // namespace bench
