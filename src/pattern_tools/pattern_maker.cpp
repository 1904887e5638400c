#include "pattern_tools/pattern_maker.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "host_files/sample_format.h"
#include "host_files/sound_file_decoder.h"
#include "host_files/sound_level.h"
#include "pattern_tools/pattern_check.h"

namespace pattern_tools {

namespace {

using kernels::BlockSamples;

// Windows tried when choosing the best: a start every eighth of a second, or at most this many
// spread over a long sound.
constexpr std::size_t WindowStep = kernels::SampleRateHz / 8;
constexpr std::size_t MostWindows = 240;
constexpr std::size_t WindowsChecked = 16;
// A smoothed signal moving by this many card steps (RMS) uses the card's steps well.
constexpr double FullKeptRmsSteps = 16;

double level_of(std::span<const float> values) {
  std::vector<float> magnitudes(values.size());
  std::transform(values.begin(), values.end(), magnitudes.begin(),
                 [](float value) { return std::isnan(value) ? 0.0F : std::fabs(value); });
  if (magnitudes.empty()) {
    return 0;
  }
  const auto wanted = static_cast<std::size_t>(
      std::ceil(host_files::AutoGainShare * static_cast<double>(magnitudes.size())));
  const std::size_t index = std::clamp<std::size_t>(wanted, 1, magnitudes.size()) - 1;
  std::nth_element(magnitudes.begin(), magnitudes.begin() + static_cast<long>(index),
                   magnitudes.end());
  return magnitudes[index];
}

double gain_for(double level) {
  return level > 0 ? host_files::AutoGainTarget / level : 1.0;
}

// The window at `start`, scaled and rounded as the card records; silence past the sound's end.
kernels::PatternSamples window_at(std::span<const float> sound, std::size_t start, double gain) {
  kernels::PatternSamples samples;
  samples.fill(kernels::SilenceSample);
  const std::size_t available =
      start < sound.size() ? std::min(BlockSamples, sound.size() - start) : 0;
  for (std::size_t at = 0; at < available; ++at) {
    samples[at] = host_files::to_card_sample(static_cast<float>(sound[start + at] * gain));
  }
  return samples;
}

// How much the comparison can use of a window: the share of it that is sound, times the share
// of energy the smoothing keeps, with rise bits short of a margin over the limit and a smoothed
// signal of few card steps (what a quieter stretch gives) counting less.
double usable_share(const PatternFindings& findings) {
  const double silent = static_cast<double>(
      std::min<std::size_t>(BlockSamples, findings.leading_silence + findings.trailing_silence));
  const double sound_share = 1.0 - silent / BlockSamples;
  const double rise_share = std::min(1.0, findings.rise_bits / (1.15 * NeededRiseBits));
  const double step_share = std::min(1.0, findings.kept_rms_steps / FullKeptRmsSteps);
  return sound_share * findings.kept_energy_share * rise_share * step_share;
}

}  // namespace

common::Result<std::vector<float>> decode_sound(const std::string& path, std::size_t most_samples) {
  auto decoder = host_files::SoundFileDecoder::open(path);
  if (!decoder) {
    return decoder.failure();
  }
  std::vector<float> sound;
  std::vector<float> chunk(65'536);
  while (sound.size() <= most_samples) {
    auto read = decoder->read_values(chunk);
    if (!read) {
      return read.failure();
    }
    if (*read == 0) {
      break;
    }
    sound.insert(sound.end(), chunk.begin(), chunk.begin() + static_cast<long>(*read));
  }
  return sound;
}

common::Result<MadePattern> make_pattern(std::span<const float> sound,
                                         std::optional<std::size_t> start_sample) {
  MadePattern made;
  made.sound_samples = sound.size();
  if (start_sample && *start_sample >= sound.size()) {
    char text[160];
    std::snprintf(text, sizeof text, "the sound lasts %.3f s: the start is past its end",
                  static_cast<double>(sound.size()) / kernels::SampleRateHz);
    return common::Result<MadePattern>::failure(text);
  }
  if (start_sample) {
    made.start_sample = *start_sample;
  } else if (sound.size() > BlockSamples) {
    // Windows are ranked at the level of the whole sound, so that a quiet stretch is not
    // raised to look like the loud ones.
    const double gain = gain_for(level_of(sound));
    const std::size_t last = sound.size() - BlockSamples;
    const std::size_t step = std::max(WindowStep, (last + MostWindows - 1) / MostWindows);
    std::vector<std::size_t> starts;
    for (std::size_t start = 0; start < last; start += step) {
      starts.push_back(start);
    }
    starts.push_back(last);
    // The quick measures rank every window; the whole check, with its alignments, decides among
    // the best of them.
    std::vector<std::pair<double, std::size_t>> ranked;
    for (const std::size_t start : starts) {
      const PatternFindings quick = measure_pattern(window_at(sound, start, gain));
      const double accepted = quick.rise_bits >= NeededRiseBits ? 1.0 : 0.0;
      ranked.emplace_back(accepted + usable_share(quick), start);
    }
    const std::size_t checked = std::min(ranked.size(), WindowsChecked);
    std::partial_sort(ranked.begin(), ranked.begin() + static_cast<long>(checked), ranked.end(),
                      [](const auto& a, const auto& b) {
                        return a.first > b.first || (a.first == b.first && a.second < b.second);
                      });
    Verdict best_verdict = Verdict::Unusable;
    double best_share = -1;
    for (std::size_t k = 0; k < checked; ++k) {
      const std::size_t start = ranked[k].second;
      const PatternFindings findings = check_pattern(window_at(sound, start, gain));
      // Among windows of one verdict, the one whose occurrences stand out most.
      const double share = findings.coincidences.clean + usable_share(findings);
      if (findings.verdict < best_verdict ||
          (findings.verdict == best_verdict && share > best_share)) {
        best_verdict = findings.verdict;
        best_share = share;
        made.start_sample = start;
      }
    }
  }
  const std::size_t end = std::min(sound.size(), made.start_sample + BlockSamples);
  const std::span<const float> window = sound.subspan(made.start_sample, end - made.start_sample);
  const double gain = gain_for(level_of(window));
  made.gain_db = 20 * std::log10(gain);
  made.samples = window_at(sound, made.start_sample, gain);
  made.padded_samples = BlockSamples - window.size();
  return made;
}

}  // namespace pattern_tools
