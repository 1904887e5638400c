#include "pattern_tools/pattern_check.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numbers>
#include <numeric>
#include <span>

#include "kernels/agreement_table.h"
#include "kernels/alignment_agreement.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "kernels/noise_generator.h"
#include "kernels/pattern_acceptability.h"
#include "pattern_tools/coincidence_spread.h"

namespace pattern_tools {

namespace {

using kernels::BlockSamples;

// Below this many rise bits above the refusal limit, a take of the sound a little quieter than
// this one (a few dB) falls under the limit.
constexpr double RiseBitsMargin = 1.15;
// The smoothing passes little above about 1.5 kHz, and it rounds down at every pass: a pattern
// whose smoothed signal keeps less than these shares of its energy, or moves by less than these
// card steps, leaves rise bits that the smallest noise or shift of sampling instant turns over.
constexpr double UnusableKeptShare = 0.05;
constexpr double PoorKeptShare = 0.25;
constexpr double UnusableKeptRmsSteps = 1.5;
constexpr double PoorKeptRmsSteps = 4.0;
// Samples this close to the middle count as silence: the card's own step of noise.
constexpr int SilenceSteps = 2;
// Silence at the ends is no part of what is recognised: the rest carries the pattern. A smoothed
// sound rises at most about every other sample, so less sound than twice the rise bits needed
// cannot be accepted however it is made. A little silence at the ends does no harm.
constexpr std::size_t LittleSilenceSamples = kernels::SampleRateHz / 20;
constexpr std::size_t PoorSoundSamples = 2 * kernels::SampleRateHz;
constexpr std::size_t UnusableSoundSamples = 2 * NeededRiseBits;
// A pattern whose neighbouring block fires too for more than one in ten of the places where an
// occurrence can fall in its block has many occurrences counted twice by the live program, which
// counts every detecting block (the tools tell blocks that see one occurrence as one event); one
// that does so nearly everywhere (a steady tone, a loop) fires all along any stretch like it.
// Both are still found, so neither makes a pattern unusable.
// Up to one in a hundred, the neighbour fires only where an occurrence lies at the block's edge
// and the neighbour sees nearly all of it.
constexpr double RareRepeatShare = 0.01;
constexpr double PoorRepeatShare = 0.1;
constexpr double ThroughoutRepeatShare = 0.9;
// A peak this far below full scale wastes the 8-bit steps that make the rise bits.
constexpr unsigned QuietPeakSteps = 32;
// More than this share of samples at the extremes: the sound was clipped.
constexpr double ClippedShare = 0.001;

// Occurrences over a background this far under them are what a threshold has to find; a
// threshold this many steps above the background's highest keeps clear of it.
constexpr double FoundOverBackgroundDb = 10;
constexpr unsigned BackgroundMarginSteps = 2;

// The spectrum's bands, in Hz, up to half the card's rate.
constexpr double BandEdgesHz[] = {0, 250, 500, 1000, 1500, 2000, 3072};

std::string format(const char* form, auto... values) {
  char text[256];
  std::snprintf(text, sizeof text, form, values...);
  return text;
}

double seconds(std::size_t samples) {
  return static_cast<double>(samples) / kernels::SampleRateHz;
}

// The energy about the mean of each band, from a real transform of the samples.
std::vector<double> band_energies(const kernels::PatternSamples& samples) {
  std::vector<double> in(BlockSamples);
  const double mean =
      std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(BlockSamples);
  std::transform(samples.begin(), samples.end(), in.begin(),
                 [mean](std::uint8_t sample) { return sample - mean; });
  const std::size_t bins = BlockSamples / 2 + 1;
  fftw_complex* out = fftw_alloc_complex(bins);
  fftw_plan plan =
      fftw_plan_dft_r2c_1d(static_cast<int>(BlockSamples), in.data(), out, FFTW_ESTIMATE);
  fftw_execute(plan);
  std::vector<double> energies(std::size(BandEdgesHz) - 1);
  const double hz_per_bin = static_cast<double>(kernels::SampleRateHz) / BlockSamples;
  for (std::size_t bin = 1; bin < bins; ++bin) {
    const double hz = static_cast<double>(bin) * hz_per_bin;
    std::size_t band = 0;
    while (band + 1 < energies.size() && hz >= BandEdgesHz[band + 1]) {
      ++band;
    }
    energies[band] += out[bin][0] * out[bin][0] + out[bin][1] * out[bin][1];
  }
  fftw_destroy_plan(plan);
  fftw_free(out);
  return energies;
}

double rms_about_mean(const kernels::PatternSamples& samples) {
  const double mean =
      std::accumulate(samples.begin(), samples.end(), 0.0) / static_cast<double>(BlockSamples);
  double sum = 0;
  for (const std::uint8_t sample : samples) {
    sum += (sample - mean) * (sample - mean);
  }
  return std::sqrt(sum / BlockSamples);
}

bool silent(std::uint8_t sample) {
  return std::abs(int{sample} - 128) <= SilenceSteps;
}

void measure_self_similarity(const kernels::EncodedSignal& code, PatternFindings& findings) {
  // A block next to the one an occurrence ends in sees the pattern against itself shifted, by
  // at least `m` samples and up to no overlap at all, with background beyond; pseudo-random
  // bits stand for the background, as for the first block of a run. counts[d - 1] is the
  // agreement at shift d, background[j] that of a pass with no overlap.
  kernels::EncodedSignal first;
  kernels::EncodedSignal second;
  std::uint16_t state = kernels::RandomStartState;
  kernels::fill_random_code(first, state);
  kernels::fill_random_code(second, state);
  // Where the pattern is silent, a recording holds its own background, not the same silence.
  kernels::EncodedSignal occurrence = code;
  kernels::EncodedSignal stand_in;
  kernels::fill_random_code(stand_in, state);
  const auto take_background = [&](std::size_t sample) {
    const std::size_t byte = kernels::EncodedBytes - 1 - sample / 8;
    const auto bit = static_cast<std::uint8_t>(0x80U >> (sample % 8));
    occurrence[byte] =
        static_cast<std::uint8_t>((occurrence[byte] & ~bit) | (stand_in[byte] & bit));
  };
  for (std::size_t sample = 0; sample < std::min(findings.leading_silence, BlockSamples);
       ++sample) {
    take_background(sample);
  }
  for (std::size_t sample = 0; sample < std::min(findings.trailing_silence, BlockSamples);
       ++sample) {
    take_background(BlockSamples - 1 - sample);
  }
  const std::vector<std::uint16_t> counts = kernels::agreement_counts(occurrence, first, code);
  const std::vector<std::uint16_t> background = kernels::agreement_counts(first, second, code);
  findings.self_agreement.assign(BlockSamples, 0);
  findings.self_agreement[0] = static_cast<std::uint16_t>(BlockSamples);
  std::copy(counts.begin(), counts.end() - 1, findings.self_agreement.begin() + 1);

  // Around zero every sound agrees with itself (the smoothing makes neighbours alike). The peak
  // ends where agreement first falls to the mean of all shifts, what chance gives; the best
  // shift beyond it is what a repeating sound repeats at.
  const double mean =
      std::accumulate(counts.begin(), counts.end(), 0.0) / static_cast<double>(counts.size());
  std::size_t end = 1;
  while (end < BlockSamples && findings.self_agreement[end] > mean) {
    ++end;
  }
  findings.central_peak_end = end;
  if (end < BlockSamples) {
    findings.best_other_shift = static_cast<std::size_t>(
        std::max_element(findings.self_agreement.begin() + static_cast<long>(end),
                         findings.self_agreement.end()) -
        findings.self_agreement.begin());
  }

  // The block that sees shifts from m up: its statistics from the shifts d >= m and m passes of
  // background. It fires a second time when its coincidence reaches the threshold with its best
  // alignment on the pattern rather than on the background.
  std::vector<bool> fires(BlockSamples + 1, false);
  std::uint32_t shifted_sum = 0;
  std::uint16_t shifted_min = UINT16_MAX;
  std::uint16_t shifted_max = 0;
  std::vector<std::uint32_t> background_sum(BlockSamples + 1, 0);
  std::vector<std::uint16_t> background_min(BlockSamples + 1, UINT16_MAX);
  std::vector<std::uint16_t> background_max(BlockSamples + 1, 0);
  for (std::size_t j = 0; j < BlockSamples; ++j) {
    background_sum[j + 1] = background_sum[j] + background[j];
    background_min[j + 1] = std::min(background_min[j], background[j]);
    background_max[j + 1] = std::max(background_max[j], background[j]);
  }
  for (std::size_t m = BlockSamples - 1; m >= 1; --m) {
    const std::uint16_t count = counts[m - 1];
    shifted_sum += count;
    shifted_min = std::min(shifted_min, count);
    shifted_max = std::max(shifted_max, count);
    kernels::ComparisonStats stats;
    stats.sum = shifted_sum + background_sum[m];
    stats.min = std::min(shifted_min, background_min[m]);
    stats.max = std::max(shifted_max, background_max[m]);
    const unsigned coincidence = kernels::compute_coincidence(stats);
    if (coincidence >= StartThreshold && shifted_max > background_max[m]) {
      fires[m] = true;
      findings.repeat_coincidence = std::max(findings.repeat_coincidence, coincidence);
    }
  }
  // An occurrence starting at pass s of its block: the block before sees shifts from s up, the
  // block after from 18,433 - s up.
  std::size_t firing = 0;
  for (std::size_t s = 1; s <= BlockSamples; ++s) {
    firing += fires[s] || fires[BlockSamples + 1 - s] ? 1 : 0;
  }
  findings.repeat_share = static_cast<double>(firing) / BlockSamples;
}

Finding finding(std::string name, std::string measurement) {
  Finding made;
  made.name = std::move(name);
  made.measurement = std::move(measurement);
  return made;
}

void add(PatternFindings& findings, Finding judged) {
  findings.verdict = std::max(findings.verdict, judged.verdict);
  findings.findings.push_back(std::move(judged));
}

// Enough rise bits for the comparison to accept the pattern, with room for a quieter take.
Finding judge_rise_bits(const PatternFindings& f) {
  Finding rise = finding("rise bits", format("%u, %u needed", f.rise_bits, NeededRiseBits));
  if (f.rise_bits < NeededRiseBits) {
    rise.verdict = Verdict::Unusable;
    rise.advice =
        "too few: the comparison refuses this pattern (it rises too rarely: pauses, a "
        "low steady tone, a quiet sound); take a busier stretch";
  } else if (f.rise_bits < NeededRiseBits * RiseBitsMargin) {
    rise.verdict = Verdict::Poor;
    rise.advice =
        "just enough: a take a few dB quieter would be refused; take a stretch with fewer "
        "quiet moments";
  } else {
    rise.advice = "enough, with room to spare";
  }
  return rise;
}

// How much of the sound the smoothing keeps, overall and per band.
Finding judge_energy_kept(const PatternFindings& f) {
  std::string bands;
  const double total =
      std::accumulate(f.bands.begin(), f.bands.end(), 0.0,
                      [](double sum, const BandEnergy& each) { return sum + each.energy; });
  for (const BandEnergy& band : f.bands) {
    // Bands that hold next to nothing say nothing of the sound.
    if (total > 0 && band.energy >= 0.01 * total) {
      bands += format("; %.0f-%.0f Hz: %.0f%% of the energy, %.2f of it kept", band.low_hz,
                      band.high_hz, 100 * band.energy / total, band.kept_energy / band.energy);
    }
  }
  Finding kept =
      finding("energy kept by the smoothing",
              format("%.2f (%.1f card steps RMS)", f.kept_energy_share, f.kept_rms_steps) + bands);
  if (f.kept_energy_share < UnusableKeptShare || f.kept_rms_steps < UnusableKeptRmsSteps) {
    kept.verdict = Verdict::Unusable;
    kept.advice =
        "the smoothing leaves almost nothing (sound above about 1.5 kHz, or too quiet): its "
        "rise bits are noise; take a lower or louder sound";
  } else if (f.kept_energy_share < PoorKeptShare || f.kept_rms_steps < PoorKeptRmsSteps) {
    kept.verdict = Verdict::Poor;
    kept.advice =
        "much of the sound lies where the smoothing passes little (above about 1 kHz)"
        " or is quiet; a lower part of the sound would be recognised more surely";
  } else {
    kept.advice = "the sound lies where the comparison hears it";
  }
  return kept;
}

// How much of the window is sound rather than silence at its ends.
Finding judge_silence(const PatternFindings& f) {
  const std::size_t silent_samples =
      std::min<std::size_t>(BlockSamples, f.leading_silence + f.trailing_silence);
  const std::size_t sound = BlockSamples - silent_samples;
  Finding silence = finding(
      "silence", format("%.2f s at the start, %.2f s at the end (%.2f s of sound)",
                        seconds(f.leading_silence), seconds(f.trailing_silence), seconds(sound)));
  if (sound < UnusableSoundSamples) {
    silence.verdict = Verdict::Unusable;
    silence.advice =
        "too little sound: even rising every other sample it could not have the "
        "rise bits needed; make it from a longer stretch";
  } else if (sound < PoorSoundSamples) {
    silence.verdict = Verdict::Poor;
    silence.advice =
        "a short sound padded with silence: only its sound part counts, and a background "
        "that is not silent there lowers every coincidence; make it from a longer stretch";
  } else if (silent_samples >= LittleSilenceSamples) {
    silence.advice = "a little silence at the ends; no harm";
  } else {
    silence.advice = "sound throughout";
  }
  return silence;
}

// The level: clipped, quiet or good.
Finding judge_level(const PatternFindings& f) {
  const double peak_db = 20 * std::log10(std::max(1U, f.peak_steps) / 128.0);
  Finding level = finding(
      "level", format("peak %.1f dBFS, RMS %.1f dBFS, clipped samples: %zu", peak_db,
                      20 * std::log10(std::max(f.rms_steps, 0.5) / 128.0), f.clipped_samples));
  if (static_cast<double>(f.clipped_samples) > ClippedShare * BlockSamples) {
    level.verdict = Verdict::Poor;
    level.advice =
        "clipped: a recording at a sane level will differ from it; make it from the "
        "sound at a lower level";
  } else if (f.peak_steps < QuietPeakSteps) {
    level.verdict = Verdict::Poor;
    level.advice =
        "quiet: it uses few of the card's steps; make it louder (quorvel-pattern "
        "make normalises)";
  } else {
    level.advice = "a good level, not clipped";
  }
  return level;
}

// Where occurrences reach over backgrounds of several levels, against where the background
// alone does and the start threshold. The threshold advised is the lowest coincidence of the
// occurrences over the loudest background they still stand clear of.
Finding judge_occurrence(const PatternFindings& f) {
  const CoincidenceSpread& spread = f.coincidences;
  const unsigned clear_of_background = spread.background_highest + BackgroundMarginSteps;
  std::string levels;
  const OccurrenceSpread* typical = &spread.occurrences.front();
  const OccurrenceSpread* loudest_clear = nullptr;
  for (const OccurrenceSpread& level : spread.occurrences) {
    levels += format("%s%.0f dB under it %u-%u", levels.empty() ? "" : ", ", level.background_db,
                     level.lowest, level.highest);
    if (level.background_db >= FoundOverBackgroundDb) {
      typical = &level;
    }
    if (level.lowest >= clear_of_background) {
      loudest_clear = &level;
    }
  }
  Finding occurrence = finding(
      "occurrence",
      format("a recording of it 6 dB lower reaches coincidence %u alone; over noise like it ",
             spread.clean) +
          levels +
          format("; the noise alone at most %u in %zu blocks (threshold %u)",
                 spread.background_highest, spread.background_blocks, StartThreshold));
  const OccurrenceSpread& loudest = spread.occurrences.back();
  const std::string overlap =
      loudest_clear == &loudest
          ? std::string()
          : format(
                "; over a background %.0f dB under them its occurrences fall among the "
                "background's own coincidences, where no threshold tells them apart",
                loudest.background_db);
  if (f.rise_bits < NeededRiseBits) {
    occurrence.verdict = Verdict::Unusable;
    occurrence.advice = "none at any threshold: the comparison refuses the pattern first";
  } else if (spread.clean < clear_of_background) {
    occurrence.verdict = Verdict::Unusable;
    occurrence.advice = "even a clean recording of it does not stand clear of a background like it";
  } else if (typical->lowest < StartThreshold) {
    occurrence.verdict = Verdict::Poor;
    occurrence.advice =
        format("little margin: over a background %.0f dB under them its occurrences fall to %u",
               typical->background_db, typical->lowest) +
        (loudest_clear == nullptr
             ? std::string()
             : format("; a threshold near %u finds them over a background down to %.0f dB "
                      "under them",
                      loudest_clear->lowest, loudest_clear->background_db)) +
        overlap +
        "; check a threshold below 27 on hours of your own background (quorvel-scan "
        "--calibrate)";
  } else {
    occurrence.advice =
        format("clears the threshold over a background %.0f dB under it", typical->background_db) +
        overlap;
  }
  return occurrence;
}

// Whether a neighbouring block sees the pattern again at another start.
Finding judge_self_similarity(const PatternFindings& f) {
  Finding self = finding(
      "self-similarity",
      (f.best_other_shift == 0
           ? std::string("no alignment away from zero")
           : format("best away from zero at %.3f s (%zu samples), %u of 18432 bits agree",
                    seconds(f.best_other_shift), f.best_other_shift,
                    unsigned{f.self_agreement[f.best_other_shift]})) +
          "; a neighbouring block fires too for " +
          (f.repeat_share > 0 && f.repeat_share < 0.001 ? std::string("under 0.1%")
                                                        : format("%.1f%%", 100 * f.repeat_share)) +
          " of where an occurrence falls");
  if (f.repeat_share > ThroughoutRepeatShare) {
    self.verdict = Verdict::Poor;
    self.advice =
        "it repeats itself all through (a steady tone or a loop): any longer stretch like it "
        "fires in every block, an event every 3 s along it, and the live program counts each "
        "occurrence more than once; take a sound that changes";
  } else if (f.repeat_share > PoorRepeatShare) {
    self.verdict = Verdict::Poor;
    self.advice = format(
        "it repeats itself: the live program often counts an occurrence twice (quorvel-scan and "
        "quorvel-watch tell it once); a threshold above %u avoids it, or take a stretch that "
        "does not repeat",
        f.repeat_coincidence);
  } else if (f.repeat_share > RareRepeatShare) {
    self.advice = format(
        "now and then the live program counts an occurrence twice (a threshold above %u avoids "
        "it; quorvel-scan and quorvel-watch tell it once)",
        f.repeat_coincidence);
  } else if (f.repeat_share > 0) {
    self.advice = "only an occurrence at the very edge of a block fires in its neighbour too";
  } else {
    self.advice =
        format("it does not repeat itself closely enough to fire twice at %u", StartThreshold);
  }
  return self;
}

void judge(PatternFindings& findings) {
  for (Finding (*const check)(const PatternFindings&) :
       {judge_rise_bits, judge_energy_kept, judge_silence, judge_level, judge_occurrence,
        judge_self_similarity}) {
    add(findings, check(findings));
  }
}

}  // namespace

const char* verdict_name(Verdict verdict) {
  switch (verdict) {
    case Verdict::Good:
      return "good";
    case Verdict::Poor:
      return "poor";
    case Verdict::Unusable:
      return "unusable";
  }
  return "unusable";
}

std::vector<bool> rise_bits_in_order(const kernels::EncodedSignal& code) {
  std::vector<bool> bits(BlockSamples);
  for (std::size_t sample = 0; sample < BlockSamples; ++sample) {
    const std::uint8_t byte = code[kernels::EncodedBytes - 1 - sample / 8];
    bits[sample] = ((byte >> (7 - sample % 8)) & 1U) != 0;
  }
  return bits;
}

PatternFindings measure_pattern(const kernels::PatternSamples& samples) {
  PatternFindings findings;
  kernels::PatternSamples smoothed = samples;
  kernels::EncodedSignal code;
  kernels::encode_block(smoothed, code);
  findings.rise_bits =
      BlockSamples - kernels::count_zero_bits(code, kernels::built_agreement_table());

  const std::vector<double> raw_bands = band_energies(samples);
  const std::vector<double> kept_bands = band_energies(smoothed);
  for (std::size_t band = 0; band < raw_bands.size(); ++band) {
    findings.bands.push_back(
        {BandEdgesHz[band], BandEdgesHz[band + 1], raw_bands[band], kept_bands[band]});
  }
  const double raw = std::accumulate(raw_bands.begin(), raw_bands.end(), 0.0);
  const double kept = std::accumulate(kept_bands.begin(), kept_bands.end(), 0.0);
  findings.kept_energy_share = raw > 0 ? kept / raw : 0;
  findings.kept_rms_steps = rms_about_mean(smoothed);

  const auto first_sound = std::find_if_not(samples.begin(), samples.end(), silent);
  findings.leading_silence = static_cast<std::size_t>(first_sound - samples.begin());
  const auto last_sound = std::find_if_not(samples.rbegin(), samples.rend(), silent);
  findings.trailing_silence = static_cast<std::size_t>(last_sound - samples.rbegin());

  for (const std::uint8_t sample : samples) {
    findings.peak_steps =
        std::max(findings.peak_steps, static_cast<unsigned>(std::abs(sample - 128)));
    findings.clipped_samples += sample == 0 || sample == 255 ? 1 : 0;
  }
  findings.rms_steps = std::sqrt(std::accumulate(samples.begin(), samples.end(), 0.0,
                                                 [](double sum, std::uint8_t sample) {
                                                   const double step = sample - 128.0;
                                                   return sum + step * step;
                                                 }) /
                                 BlockSamples);
  return findings;
}

PatternFindings check_pattern(const kernels::PatternSamples& samples) {
  PatternFindings findings = measure_pattern(samples);
  kernels::PatternSamples smoothed = samples;
  kernels::EncodedSignal code;
  kernels::encode_block(smoothed, code);
  measure_self_similarity(code, findings);
  findings.coincidences = measure_coincidence_spread(samples, code);
  judge(findings);
  return findings;
}

}  // namespace pattern_tools
