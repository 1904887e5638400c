#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "pattern_tools/coincidence_spread.h"

namespace pattern_tools {

// What the comparison can make of a pattern, measured on its samples alone: the same smoothing
// and encoding a comparison run gives it, nothing of any recording.

// The rise bits a pattern needs to be accepted: one more than the code of a refused one has.
inline constexpr unsigned NeededRiseBits = 4833;
// The threshold a comparison starts with, against which self-similarity is judged.
inline constexpr unsigned StartThreshold = 27;

enum class Verdict { Good, Poor, Unusable };
const char* verdict_name(Verdict verdict);

// One band of the spectrum: its energy before and after the smoothing passes.
struct BandEnergy {
  double low_hz = 0;
  double high_hz = 0;
  double energy = 0;
  double kept_energy = 0;
};

// One finding: what was measured, how it counts, and what to do about it.
struct Finding {
  std::string name;
  std::string measurement;
  Verdict verdict = Verdict::Good;
  std::string advice;
};

struct PatternFindings {
  unsigned rise_bits = 0;
  // The energy about the mean that the smoothing keeps, overall and per band, and the kept
  // signal's RMS in card steps (the smoothing rounds down, so little under a step survives).
  double kept_energy_share = 0;
  double kept_rms_steps = 0;
  std::vector<BandEnergy> bands;
  // Silence (samples within a step or two of the middle) at either end, in samples.
  std::size_t leading_silence = 0;
  std::size_t trailing_silence = 0;
  // Level in card steps from the middle (128 is full scale) and samples at either extreme.
  unsigned peak_steps = 0;
  double rms_steps = 0;
  std::size_t clipped_samples = 0;
  // The pattern's code against itself: at shift d (0 to 18,431) its agreement count with the
  // code shifted by d samples, followed by a background of pseudo-random bits, as a block next
  // to the one holding an occurrence sees it (where the pattern is silent, a recording has its
  // own background: pseudo-random bits stand for it there too); the end of the peak around zero and
  // the best shift beyond it. Of the places where an occurrence can fall in its block, the share at
  // which a neighbouring block reaches the threshold too (an occurrence the live program counts
  // twice), and the highest coincidence such a block reaches.
  std::vector<std::uint16_t> self_agreement;
  std::size_t central_peak_end = 0;
  std::size_t best_other_shift = 0;
  double repeat_share = 0;
  unsigned repeat_coincidence = 0;

  // Where recordings of the pattern reach in coincidence, alone and over backgrounds, and where
  // a background alone does.
  CoincidenceSpread coincidences;

  Verdict verdict = Verdict::Good;
  std::vector<Finding> findings;
};

PatternFindings check_pattern(const kernels::PatternSamples& samples);

// The quick part of the check alone, for ranking many windows: rise bits, energy kept, silence
// and level, with no alignments measured and no verdict.
PatternFindings measure_pattern(const kernels::PatternSamples& samples);

// The code's rise bits in sample order, the first sample first.
std::vector<bool> rise_bits_in_order(const kernels::EncodedSignal& code);

}  // namespace pattern_tools
