/*
 * Writes a finished calibration as text and copies the same figures into the data of a picture.
 * write_calibration_report gives what all patterns share, then one section per pattern through
 * write_pattern, and last the thresholds line. A slot indexes backgrounds, calibrations,
 * pattern_paths and current_thresholds alike, so each needs an entry per pattern, and there must
 * be at least one pattern, since the shared figures are taken from the first calibration.
 */
#include "scan/calibration_report.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <sstream>

#include "common/figure_text.h"
#include "scan/scan_report.h"

namespace scan {

namespace {

constexpr std::size_t HitsShown = 12;
// A suggestion less than this many steps above every background block detects in background a
// little unlike the one calibrated on: a step lower, a background block already reaches it.
constexpr int ThinMarginSteps = 2;
// The table's rate column holds "below 1 in 10,000 h" and two spaces before it.
constexpr int RateWidth = 21;

const char* figure_name(RateFigure figure) {
  return figure == RateFigure::Observed ? "observed" : "extrapolated";
}

// Only a count of exactly 1 takes the singular; 0 takes the plural.
std::string counted(std::size_t count, const char* one, const char* many) {
  return grouped(count) + ' ' + (count == 1 ? one : many);
}

// "0.29 false detections per hour"; under one in 10,000 hours, which no background bears out,
// "below 1 false detection in 10,000 h".
std::string false_detections_text(double per_hour) {
  // A rate of exactly 0 is kept out of the first case and printed as a figure, not as a bound.
  return per_hour > 0 && per_hour < common::LeastShownPerHour
             ? "below 1 false detection in 10,000 h"
             : common::two_digits(per_hour) + " false detections per hour";
}

// The target as it was asked for, however rare.
std::string target_text(double target_per_hour) {
  // The reciprocal of a rate per hour is the hours between two detections: a target of 0.00001 is
  // written as 1 in 100,000 hours, where a rate would be hard to read.
  if (target_per_hour > 0 && target_per_hour < common::LeastShownPerHour) {
    return "1 false detection in " + common::hours_text(1 / target_per_hour);
  }
  std::string text = common::two_digits(target_per_hour) + " false detections per hour";
  // Below one per hour the interval is given beside the rate: 0.5 per hour is one per 2 hours.
  if (target_per_hour < 1) {
    text += " (one per " + common::hours_text(1 / target_per_hour) + ")";
  }
  return text;
}

void write_table(std::ostream& out, const PatternBackground& background,
                 const ThresholdCalibration& calibration) {
  out << "  per coincidence: the background blocks at it and reaching it, and the false "
         "detections\n"
         "  per hour with it as the threshold\n"
         "  coincidence      blocks    reaching"
      << std::setw(RateWidth) << "per hour" << '\n';
  // Both ends are capped at HighestThreshold, since the loop uses each threshold as an index into
  // rates. With a highest coincidence of 9 and a suggestion of 12, the table ends at 10 when the
  // basis is NoTail and at 12 otherwise, if the cap lies no lower.
  const unsigned first = std::min(calibration.lowest, block_stream::HighestThreshold);
  // Up to the suggestion, unless nothing but zeros lies between it and the highest.
  const unsigned last = std::min(block_stream::HighestThreshold,
                                 calibration.basis == SuggestionBasis::NoTail
                                     ? calibration.highest + 1
                                     : std::max(calibration.highest, calibration.suggested));
  for (unsigned threshold = first; threshold <= last; ++threshold) {
    const ThresholdRate& rate = calibration.rates[threshold];
    // The counts end at the highest coincidence that was counted, so a threshold past them has no
    // entry and stands for 0 blocks.
    const std::uint64_t at =
        threshold < background.counts.size() ? background.counts[threshold] : 0;
    out << std::setw(13) << threshold << std::setw(12) << grouped(at) << std::setw(12)
        << grouped(rate.blocks_reaching) << std::setw(RateWidth) << common::rate_text(rate.per_hour)
        << "  " << figure_name(rate.figure) << '\n';
  }
}

void write_thin_margin_warning(std::ostream& out, const ThresholdCalibration& calibration) {
  // Looks one step below the suggestion, so the suggestion must be at least 1; write_pattern
  // checks that before the call.
  const ThresholdRate& lower = calibration.rates[calibration.suggested - 1];
  out << "  warning: a margin under " << ThinMarginSteps << " steps: one step lower, "
      << counted(lower.blocks_reaching, "background block reaches", "background blocks reach")
      << " it (" << false_detections_text(lower.per_hour)
      << ");\n  other background detects at the suggestion too: "
         "calibrate over more background, or take\n  a higher threshold where the hits allow\n";
}

void write_pattern(std::ostream& out, const CalibrationReport& report, std::size_t slot) {
  const PatternBackground& background = report.backgrounds[slot];
  const ThresholdCalibration& calibration = report.calibrations[slot];
  const unsigned current = report.current_thresholds[slot];
  out << "\npattern " << slot + 1 << " (" << report.pattern_paths[slot] << ")\n";
  write_table(out, background, calibration);
  out << "  highest background coincidence: " << calibration.highest << ", in block "
      << grouped(background.highest_block) << " (at " << block_start_text(background.highest_block)
      << " s) of " << report.recording_paths[background.highest_recording] << '\n';
  if (report.first_blocks_left_out > 0) {
    out << "  the first blocks left out reach " << background.highest_first_block;
    if (background.highest_first_block >= calibration.suggested) {
      out << ", the suggestion or more: a scan detects in those that reach it";
    }
    out << '\n';
  }
  // A current threshold above HighestThreshold must not index rates; it is taken as reached by no
  // block.
  const std::uint64_t reaching_current =
      current <= block_stream::HighestThreshold ? calibration.rates[current].blocks_reaching : 0;
  if (reaching_current > 0) {
    out << "  " << counted(reaching_current, "background block reaches", "background blocks reach")
        << " the current threshold " << current
        << (reaching_current == 1 ? ": listen to it" : ": listen to them")
        << "; the pattern's own sound\n  in the background would make every figure here too high\n";
  }
  if (const auto& tail = calibration.tail) {
    // A stream of its own keeps the precision from sticking to out and changing the numbers
    // written later. The slope is per coincidence step on a natural log scale, so a slope of -1.2
    // gives exp(1.2), written as 3.3 times per step.
    std::ostringstream fall;
    fall << std::setprecision(2) << std::exp(-tail->slope);
    out << "  tail: a log-linear fit over coincidences " << tail->first << " to " << tail->last
        << ", the blocks reaching each falling\n  " << fall.str()
        << " times per step; the figures marked extrapolated follow it beyond " << tail->anchor
        << " where it lies\n  above the count\n";
  } else {
    out << "  tail: too few distinct coincidences to fit one, so nothing is extrapolated\n";
  }
  const ThresholdRate& suggested = calibration.rates[calibration.suggested];
  out << "  suggested threshold " << calibration.suggested << ": ";
  // Each case leaves the line open, as the margin is added after it. NoTail gives no rate, because
  // without a fitted tail there is nothing to estimate one from.
  switch (calibration.basis) {
    case SuggestionBasis::Observed:
    case SuggestionBasis::Extrapolated:
      out << false_detections_text(suggested.per_hour) << " (" << figure_name(suggested.figure)
          << ")";
      break;
    case SuggestionBasis::NoTail:
      out << "no lower than the current threshold, as the background says nothing\n"
             "  of how rare higher coincidences are";
      break;
    case SuggestionBasis::Unreachable:
      out << "the highest there is, and still " << false_detections_text(suggested.per_hour) << " ("
          << figure_name(suggested.figure) << "), above the target";
      break;
  }
  // The margin is signed, so its size picks the word: both 1 and -1 take the singular.
  out << ";\n  margin " << calibration.margin()
      << (std::abs(calibration.margin()) == 1 ? " coincidence step" : " coincidence steps")
      << " over the highest background coincidence";
  if (suggested.blocks_reaching > 0) {
    out << " (" << counted(suggested.blocks_reaching, "block reaches", "blocks reach") << " it)";
  }
  out << '\n';
  // A margin of 1 warns and one of 2 does not. A suggestion of 0 is left out because it has no
  // lower step to look up.
  if (calibration.margin() < ThinMarginSteps && calibration.suggested > 0) {
    write_thin_margin_warning(out, calibration);
  }
  // hit_recordings counts the recordings that were named, while hits holds only those read with at
  // least one block, so the number in brackets can be smaller, even 0.
  if (report.hit_recordings > 0) {
    // Sorted on a copy, strongest first, so that the ones shown are the best while the report
    // keeps the recordings' order. Of 15 hits, 12 are listed and "and 3 more" follows; the numbers
    // kept are still taken over all 15.
    std::vector<unsigned> hits = background.hits;
    std::sort(hits.begin(), hits.end(), std::greater<>());
    out << "  hits (" << counted(hits.size(), "recording", "recordings") << "):";
    for (std::size_t hit = 0; hit < std::min(hits.size(), HitsShown); ++hit) {
      out << ' ' << hits[hit];
    }
    if (hits.size() > HitsShown) {
      out << " and " << grouped(hits.size() - HitsShown) << " more";
    }
    out << "; " << calibration.suggested << " keeps "
        << grouped(hits_reaching(hits, calibration.suggested)) << " of " << grouped(hits.size())
        << ", " << current << " keeps " << grouped(hits_reaching(hits, current)) << '\n';
  }
}

}  // namespace

void write_calibration_report(std::ostream& out, const CalibrationReport& report) {
  // Each counted background block adds one to the counts of every pattern, so the first pattern's
  // blocks and hours stand for all.
  const ThresholdCalibration& first = report.calibrations.front();
  out << "Calibration over "
      << counted(report.background_recordings, "background recording", "background recordings")
      << ": " << counted(first.blocks, "block", "blocks") << ", " << common::hours_text(first.hours)
      << " of sound\n";
  if (report.first_blocks_left_out > 0) {
    out << (report.first_blocks_left_out == 1
                ? std::string("first block")
                : "first block of each of " +
                      counted(report.first_blocks_left_out, "recording", "recordings"))
        << " left out: compared after the noise history a run\nstarts with, not after the sound "
           "before it as every later block\n";
  }
  out << "target: " << target_text(report.target_per_hour)
      << "; a detection is a block whose\n"
         "coincidence reaches the threshold. The figures hold for scans with the options given "
         "here\n"
         "(--gain, --speed-tolerance, --pad-last-block): calibrate with those of the scan the\n"
         "thresholds are for.\n";
  for (std::size_t slot = 0; slot < report.calibrations.size(); ++slot) {
    write_pattern(out, report, slot);
  }
  out << "\nthresholds=";
  // In slot order and without spaces: suggestions of 12 and 9 give thresholds=12,9.
  for (std::size_t slot = 0; slot < report.calibrations.size(); ++slot) {
    out << (slot > 0 ? "," : "") << report.calibrations[slot].suggested;
  }
  out << '\n';
}

plots::CalibrationPicture calibration_picture(const CalibrationReport& report) {
  plots::CalibrationPicture picture;
  const ThresholdCalibration& first = report.calibrations.front();
  picture.background_hours = first.hours;
  picture.target_per_hour = report.target_per_hour;
  picture.title =
      "Calibration over " +
      counted(report.background_recordings, "background recording", "background recordings") +
      " (" + common::hours_text(first.hours) + "), target " + target_text(report.target_per_hour);
  for (std::size_t slot = 0; slot < report.calibrations.size(); ++slot) {
    // The reference holds only until the next emplace_back, which may move the lanes, so each lane
    // is filled completely within its turn.
    plots::CalibrationLane& lane = picture.lanes.emplace_back();
    lane.pattern_name = report.pattern_paths[slot];
    lane.background_blocks = report.backgrounds[slot].counts;
    lane.suggested_threshold = report.calibrations[slot].suggested;
    lane.current_threshold = report.current_thresholds[slot];
    lane.hit_coincidences = report.backgrounds[slot].hits;
    // Copied in order, so that an index into estimated_per_hour is still the threshold it belongs
    // to.
    for (const ThresholdRate& rate : report.calibrations[slot].rates) {
      lane.estimated_per_hour.push_back(rate.per_hour);
    }
  }
  return picture;
}

}  // namespace scan
