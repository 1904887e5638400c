/*
 * Estimates how strongly a pattern's code coincides with simulated recordings of the pattern, and
 * with noise of the same spectrum alone. A recording is the pattern at reduced level, shifted by a
 * fraction of a sample, clean or with noise added; it is rounded to card samples, encoded and
 * compared through the fast kernel. A last run compares noise blocks in sequence to show how high
 * chance alone reaches. The noise maker and the shifter share one pair of transform buffers, so
 * each hands back a copy of its result before the other overwrites them.
 */
#include "pattern_tools/coincidence_spread.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <complex>
#include <numbers>
#include <numeric>
#include <random>
#include <span>

#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "kernels/fast_comparison.h"
#include "kernels/noise_generator.h"
#include "kernels/spectral_correlation.h"

namespace pattern_tools {

namespace {

using kernels::BlockSamples;

// Half level leaves headroom for the added background: a peak of 127 becomes 63.5 before
// card_samples clamps the sum.
constexpr double RecordedGain = 0.5;
// The fractions of a sample the recordings are taken off the pattern's sampling instants.
constexpr double RecordingOffsets[] = {0.125, 0.375, 0.625, 0.875};
// Ten minutes of background: enough blocks for its coincidences to show their spread, few
// enough that the check stays quick.
constexpr std::size_t BackgroundBlocks = 200;
// A real signal's spectrum is conjugate-symmetric, so the bins from zero to half the length hold
// all of it.
constexpr std::size_t Bins = BlockSamples / 2 + 1;

// One real transform of a block's length each way, planned once for all the blocks made.
class BlockTransforms {
 public:
  // Both plans keep the addresses of these two buffers. The buffers are therefore declared before
  // the plans, and values_ may be overwritten but not resized.
  BlockTransforms()
      : values_(BlockSamples),
        spectrum_(fftw_alloc_complex(Bins)),
        forward_(fftw_plan_dft_r2c_1d(static_cast<int>(BlockSamples), values_.data(), spectrum_,
                                      FFTW_ESTIMATE)),
        inverse_(fftw_plan_dft_c2r_1d(static_cast<int>(BlockSamples), spectrum_, values_.data(),
                                      FFTW_ESTIMATE)) {}
  ~BlockTransforms() {
    fftw_destroy_plan(forward_);
    fftw_destroy_plan(inverse_);
    fftw_free(spectrum_);
  }
  // A copy would execute plans aimed at the first object's buffers, and both destructors would
  // free the same plans and spectrum.
  BlockTransforms(const BlockTransforms&) = delete;
  BlockTransforms& operator=(const BlockTransforms&) = delete;

  std::vector<double>& values() { return values_; }
  std::span<std::complex<double>> spectrum() {
    // fftw_complex is a pair of doubles, real part first, the same layout as std::complex<double>.
    return {reinterpret_cast<std::complex<double>*>(spectrum_), Bins};
  }
  void forward() { fftw_execute(forward_); }
  // Unnormalised: the values come out BlockSamples times larger.
  void inverse() { fftw_execute(inverse_); }

 private:
  std::vector<double> values_;
  fftw_complex* spectrum_;
  fftw_plan forward_;
  fftw_plan inverse_;
};

// An empty span would give 0/0, so callers pass at least one value.
double rms(std::span<const double> values) {
  return std::sqrt(std::inner_product(values.begin(), values.end(), values.begin(), 0.0) /
                   static_cast<double>(values.size()));
}

// The pattern's samples about their mean.
std::vector<double> centred(const kernels::PatternSamples& samples) {
  const double mean =
      std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(BlockSamples);
  std::vector<double> values(BlockSamples);
  std::transform(samples.begin(), samples.end(), values.begin(),
                 [mean](std::uint8_t sample) { return sample - mean; });
  return values;
}

// Noise with the pattern's spectrum: its magnitudes, random phases, at `level` RMS.
class ShapedNoise {
 public:
  ShapedNoise(const kernels::PatternSamples& samples, BlockTransforms& transforms)
      : transforms_(transforms), magnitudes_(Bins) {
    std::ranges::copy(centred(samples), transforms_.values().begin());
    transforms_.forward();
    std::ranges::transform(transforms_.spectrum(), magnitudes_.begin(),
                           [](std::complex<double> bin) { return std::abs(bin); });
    // Without this, a rounding remainder of the mean could give the noise a constant offset.
    magnitudes_.front() = 0;
  }

  std::vector<double> block(double level) {
    std::uniform_real_distribution<double> phase(0, 2 * std::numbers::pi);
    std::span<std::complex<double>> spectrum = transforms_.spectrum();
    // Every bin is written anew for each block, because the inverse transform may destroy its
    // input.
    for (std::size_t bin = 0; bin < Bins; ++bin) {
      spectrum[bin] = std::polar(magnitudes_[bin], phase(random_));
    }
    // For an even length the last bin is its own conjugate and must be real.
    spectrum.back().imag(0);
    transforms_.inverse();
    std::vector<double> noise = transforms_.values();
    // Scaling by the measured RMS cancels the transform's factor and brings each block to the same
    // level, whatever its phases.
    const double scale = noise_rms_scale(noise, level);
    std::ranges::transform(noise, noise.begin(), [scale](double value) { return value * scale; });
    return noise;
  }

 private:
  static double noise_rms_scale(std::span<const double> noise, double level) {
    const double own = rms(noise);
    // A constant pattern has no spectrum left once centred; its noise stays silent instead of
    // dividing by zero.
    return own > 0 ? level / own : 0;
  }

  BlockTransforms& transforms_;
  std::vector<double> magnitudes_;
  // The fixed seed makes the check repeatable, while successive blocks still differ. Changing the
  // number or order of block() calls changes the figures.
  std::mt19937 random_{20270104};
};

// As the card rounds what it records.
kernels::PatternSamples card_samples(std::span<const double> values) {
  kernels::PatternSamples samples;
  std::ranges::transform(values, samples.begin(), [](double value) {
    // Clamping comes before the cast, so loud sums clip instead of wrapping: 127.6 rounds to 128,
    // becomes 256 and is stored as 255.
    return static_cast<std::uint8_t>(std::clamp(std::round(value) + 128, 0.0, 255.0));
  });
  return samples;
}

std::vector<double> sum(std::span<const double> first, std::span<const double> second) {
  std::vector<double> values(first.size());
  std::transform(first.begin(), first.end(), second.begin(), values.begin(), std::plus<>());
  return values;
}

kernels::EncodedSignal code_of(std::span<const double> values) {
  kernels::PatternSamples samples = card_samples(values);
  kernels::EncodedSignal code;
  kernels::encode_block(samples, code);
  return code;
}

unsigned coincidence(const kernels::EncodedSignal& history, const kernels::EncodedSignal& live,
                     std::span<const kernels::spectral::PreparedPattern> pattern) {
  std::array<kernels::ComparisonStats, 1> stats{};
  // The live code goes first here, the reverse of the parameter order; both have the same type, so
  // a swap would still compile.
  const kernels::spectral::BlockCodes block{live, history};
  kernels::fast::compare_patterns_in_blocks(std::span(&block, 1), pattern,
                                            kernels::built_agreement_table(), stats);
  return kernels::compute_coincidence(stats[0]);
}

// The recording of the pattern that a clean take gives, `gain` of its level, its sampling
// instants `offset_samples` (0 to 1) after the pattern's: a band-limited shift.
std::vector<double> as_recorded(const kernels::PatternSamples& samples, double gain,
                                double offset_samples, BlockTransforms& transforms) {
  std::ranges::transform(samples, transforms.values().begin(),
                         [](std::uint8_t sample) { return sample - 128.0; });
  transforms.forward();
  std::span<std::complex<double>> spectrum = transforms.spectrum();
  for (std::size_t bin = 0; bin < Bins; ++bin) {
    const double angle =
        -2 * std::numbers::pi * offset_samples * static_cast<double>(bin) / BlockSamples;
    // Dividing by BlockSamples undoes the inverse's factor. The shift is circular, so the block's
    // ends wrap into each other.
    spectrum[bin] *= std::polar(gain / BlockSamples, angle);
  }
  // At an offset of 0.5 the last bin turns by a quarter circle and nothing real remains of it.
  spectrum.back().imag(0);
  transforms.inverse();
  return transforms.values();
}

}  // namespace

CoincidenceSpread measure_coincidence_spread(const kernels::PatternSamples& samples,
                                             const kernels::EncodedSignal& code) {
  const std::array<kernels::spectral::PreparedPattern, 1> pattern = {
      kernels::spectral::PreparedPattern(code)};
  BlockTransforms transforms;
  ShapedNoise noise(samples, transforms);
  CoincidenceSpread spread;
  // Pseudo-random bits stand for the block before an occurrence, as for a run's first block:
  // they agree with any pattern by chance alone, as a busy background does.
  kernels::EncodedSignal random_history;
  std::uint16_t state = kernels::RandomStartState;
  kernels::fill_random_code(random_history, state);
  spread.clean = coincidence(random_history,
                             code_of(as_recorded(samples, RecordedGain, 0.5, transforms)), pattern);

  // Measured about the mean, so a constant offset in the pattern does not count as signal.
  const double occurrence_level = RecordedGain * rms(centred(samples));
  for (const double background_db : BackgroundLevelsDb) {
    // The figure is how far the background lies below the occurrence: 0 dB gives equal levels, 20
    // dB a tenth.
    const double level = occurrence_level * std::pow(10.0, -background_db / 20);
    // The extreme starting values let the first offset's result set both lowest and highest.
    OccurrenceSpread at{background_db, UINT_MAX, 0};
    for (const double offset : RecordingOffsets) {
      const std::vector<double> recorded = as_recorded(samples, RecordedGain, offset, transforms);
      const unsigned found =
          coincidence(random_history, code_of(sum(recorded, noise.block(level))), pattern);
      at.lowest = std::min(at.lowest, found);
      at.highest = std::max(at.highest, found);
    }
    spread.occurrences.push_back(at);
  }

  // The loudest background, alone, block after block.
  const double level = occurrence_level *
                       std::pow(10.0, -BackgroundLevelsDb[std::size(BackgroundLevelsDb) - 1] / 20);
  // This block serves only as history, so the first comparison already has noise on both sides of
  // the join.
  kernels::EncodedSignal history = code_of(noise.block(level));
  for (std::size_t block = 0; block < BackgroundBlocks; ++block) {
    const kernels::EncodedSignal live = code_of(noise.block(level));
    spread.background_highest =
        std::max(spread.background_highest, coincidence(history, live, pattern));
    // Each block becomes the next one's history, as in a continuous run, so alignments across the
    // join are counted too.
    history = live;
  }
  spread.background_blocks = BackgroundBlocks;
  return spread;
}

}  // namespace pattern_tools
