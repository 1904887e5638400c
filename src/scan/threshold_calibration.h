#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "scan/scan_options.h"

namespace scan {

// A pattern's threshold from how often background-only sound reaches each coincidence. A
// detection is a block whose coincidence reaches the threshold, so the false detections per hour
// at a threshold are the background blocks that reach it over the hours of background. A few
// hours cannot show a rate of one in a hundred hours, so beyond the last coincidence that
// enough blocks reach, the count is carried on along the upper tail: the logarithm of the blocks
// reaching each coincidence falls about linearly there, as for any maximum over many alignments.

// Below this many blocks reaching a threshold, the count says too little by itself and the
// tail's line gives the rate (unless the count itself is higher).
inline constexpr std::uint64_t FewestTailBlocks = 5;
// The line is fitted over the coincidences that at most this share of the blocks reach...
inline constexpr double TailShare = 0.1;
// ...and over at least this many of them, reaching further down when the tail is short.
inline constexpr unsigned FewestFitPoints = 4;

// Entry c: the background blocks whose coincidence was c.
using CoincidenceCounts = std::vector<std::uint64_t>;

double hours_of_blocks(std::uint64_t blocks);

enum class RateFigure { Observed, Extrapolated };

struct ThresholdRate {
  std::uint64_t blocks_reaching =
      0;                // background blocks whose coincidence is the threshold or more
  double per_hour = 0;  // false detections per hour at the threshold
  RateFigure figure = RateFigure::Observed;
};

// ln(blocks reaching c) = ln(anchor_blocks) + slope * (c - anchor): the slope fitted by least
// squares over coincidences first..last, the line laid through the last coincidence that
// FewestTailBlocks reach, so that it carries on from the counts rather than jumping from them.
struct TailFit {
  unsigned first = 0;
  unsigned last = 0;
  unsigned anchor = 0;
  std::uint64_t anchor_blocks = 0;
  double slope = 0;  // below 0

  double blocks_reaching(unsigned coincidence) const;
};

enum class SuggestionBasis {
  Observed,      // the background's own count reaches the target
  Extrapolated,  // the tail's line does
  NoTail,        // too few distinct coincidences for a line: no lower than the current threshold
  Unreachable,   // not even the highest threshold reaches the target: that threshold
};

struct ThresholdCalibration {
  std::uint64_t blocks = 0;
  double hours = 0;
  unsigned lowest = 0;   // of the background's coincidences
  unsigned highest = 0;  // may be above the highest threshold
  std::optional<TailFit> tail;
  std::array<ThresholdRate, block_stream::HighestThreshold + 1> rates{};  // entry t: at threshold t
  unsigned suggested = 0;
  SuggestionBasis basis = SuggestionBasis::Observed;

  // How far the suggestion stands above every background block; negative when some reach it.
  int margin() const { return static_cast<int>(suggested) - static_cast<int>(highest); }
};

// `background` must hold at least one block. `current_threshold`: what the scan uses without
// calibration, the floor of a suggestion that has no tail to go on.
ThresholdCalibration calibrate_threshold(const CoincidenceCounts& background,
                                         double target_per_hour, unsigned current_threshold);

// How many of the hits' coincidences reach `threshold`.
std::size_t hits_reaching(const std::vector<unsigned>& hits, unsigned threshold);

}  // namespace scan
