/*
 * Derives a detection threshold from a histogram of background coincidences. The histogram is
 * summed into counts of blocks reaching each coincidence, a line is fitted to the logarithm of the
 * upper tail, and a rate per hour is worked out for each possible threshold. Counts give the rates
 * where enough blocks back them, and the fitted line may raise those where they are few. The first
 * threshold whose rate meets the target is suggested, together with the kind of evidence behind
 * it.
 */
#include "scan/threshold_calibration.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "kernels/kernel_types.h"

namespace scan {

namespace {

constexpr double SecondsPerHour = 3600;

// Entry c: the blocks whose coincidence is c or more, with one entry past the highest.
std::vector<std::uint64_t> blocks_reaching_each(const CoincidenceCounts& background) {
  // The extra entry stays 0, so the running sum from the top needs no special case: counts 2, 3, 1
  // become 6, 4, 1, 0.
  std::vector<std::uint64_t> reaching(background.size() + 1, 0);
  for (std::size_t coincidence = background.size(); coincidence-- > 0;) {
    reaching[coincidence] = reaching[coincidence + 1] + background[coincidence];
  }
  return reaching;
}

// The tail's line, or none where the background has too few distinct coincidences above its
// lowest (every block reaches the lowest, so it says nothing of the tail).
std::optional<TailFit> fit_tail(const std::vector<std::uint64_t>& reaching, unsigned lowest) {
  const double blocks = static_cast<double>(reaching[0]);
  unsigned last = static_cast<unsigned>(reaching.size()) - 1;
  // Steps down to the highest coincidence that enough blocks reach. It also keeps the logarithms
  // below defined, as counts in the fitted range are then never 0.
  while (last > lowest && reaching[last] < FewestTailBlocks) {
    --last;
  }
  if (last <= lowest) {
    return std::nullopt;
  }
  unsigned first = last;
  while (first - 1 > lowest && static_cast<double>(reaching[first - 1]) <= TailShare * blocks) {
    --first;
  }
  if (last - first + 1 < FewestFitPoints) {
    // Widens a short range downwards but stops above the lowest coincidence. With last 20 and
    // lowest 10, first becomes 17; with last 12 only 11 and 12 remain, too few, and there is no
    // fit.
    first = last + 1 - std::min(FewestFitPoints, last - lowest);
  }
  if (last - first + 1 < FewestFitPoints) {
    return std::nullopt;
  }
  double mean_x = 0;
  double mean_y = 0;
  for (unsigned coincidence = first; coincidence <= last; ++coincidence) {
    mean_x += coincidence;
    mean_y += std::log(static_cast<double>(reaching[coincidence]));
  }
  const double points = last - first + 1;
  mean_x /= points;
  mean_y /= points;
  double covariance = 0;
  double variance = 0;
  for (unsigned coincidence = first; coincidence <= last; ++coincidence) {
    const double dx = coincidence - mean_x;
    covariance += dx * (std::log(static_cast<double>(reaching[coincidence])) - mean_y);
    variance += dx * dx;
  }
  // The variance is above 0, since at least four different coincidences take part.
  const double slope = covariance / variance;
  // A flat line would never fall to a lower rate, so it is no use for extrapolation; the negated
  // test turns away NaN as well.
  if (!(slope < 0)) {
    return std::nullopt;
  }
  return TailFit{first, last, last, reaching[last], slope};
}

}  // namespace

double hours_of_blocks(std::uint64_t blocks) {
  return static_cast<double>(blocks) * kernels::BlockSamples / kernels::SampleRateHz /
         SecondsPerHour;
}

double TailFit::blocks_reaching(unsigned coincidence) const {
  return static_cast<double>(anchor_blocks) *
         std::exp(slope * (static_cast<double>(coincidence) - anchor));
}

ThresholdCalibration calibrate_threshold(const CoincidenceCounts& background,
                                         double target_per_hour, unsigned current_threshold) {
  ThresholdCalibration calibration;
  const std::vector<std::uint64_t> reaching = blocks_reaching_each(background);
  calibration.blocks = reaching[0];
  // Zero blocks would mean zero hours, by which the rates are divided, and the searches below
  // would find nothing.
  assert(calibration.blocks > 0);
  calibration.hours = hours_of_blocks(calibration.blocks);
  const auto seen = [&](std::uint64_t count) { return count > 0; };
  calibration.lowest = static_cast<unsigned>(
      std::find_if(background.begin(), background.end(), seen) - background.begin());
  // Searching from the back, the distance to rend is one more than the index, hence the - 1.
  calibration.highest = static_cast<unsigned>(
      background.rend() - std::find_if(background.rbegin(), background.rend(), seen) - 1);
  calibration.tail = fit_tail(reaching, calibration.lowest);

  for (unsigned threshold = 0; threshold <= block_stream::HighestThreshold; ++threshold) {
    ThresholdRate& rate = calibration.rates[threshold];
    // Thresholds past the end of the histogram were reached by no block.
    rate.blocks_reaching = threshold < reaching.size() ? reaching[threshold] : 0;
    rate.per_hour = static_cast<double>(rate.blocks_reaching) / calibration.hours;
    // Where the count is thin, the line carries on from the counts; a count above the line
    // still stands, so that no figure is lower than what the background showed.
    if (calibration.tail && rate.blocks_reaching < FewestTailBlocks) {
      const double extrapolated = calibration.tail->blocks_reaching(threshold) / calibration.hours;
      if (extrapolated > rate.per_hour) {
        rate.per_hour = extrapolated;
        rate.figure = RateFigure::Extrapolated;
      }
    }
  }

  // Takes the lowest threshold that meets the target. Over 10 hours a target of 0.5 per hour is
  // met once 5 or fewer blocks reach it, unless the line puts a thin count's rate higher.
  const auto reached =
      std::find_if(calibration.rates.begin(), calibration.rates.end(),
                   [&](const ThresholdRate& rate) { return rate.per_hour <= target_per_hour; });
  if (reached == calibration.rates.end()) {
    calibration.suggested = block_stream::HighestThreshold;
    calibration.basis = SuggestionBasis::Unreachable;
    return calibration;
  }
  calibration.suggested = static_cast<unsigned>(reached - calibration.rates.begin());
  if (reached->figure == RateFigure::Extrapolated) {
    calibration.basis = SuggestionBasis::Extrapolated;
  } else if (calibration.tail || reached->blocks_reaching >= FewestTailBlocks) {
    calibration.basis = SuggestionBasis::Observed;
  } else {
    // Nothing seen above it, and nothing to say how rare it would be in longer background.
    calibration.basis = SuggestionBasis::NoTail;
    // A thin count without a line may lower nothing: a suggestion of 12 against a current
    // threshold of 15 becomes 15.
    calibration.suggested = std::max(calibration.suggested, current_threshold);
  }
  return calibration;
}

// A hit equal to the threshold counts, as it does for a detection in the scan.
std::size_t hits_reaching(const std::vector<unsigned>& hits, unsigned threshold) {
  return static_cast<std::size_t>(std::count_if(
      hits.begin(), hits.end(), [&](unsigned coincidence) { return coincidence >= threshold; }));
}

}  // namespace scan
