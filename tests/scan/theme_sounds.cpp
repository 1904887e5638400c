/*
 * Turns the theme's sound files into the 8-bit samples the scanner's tests search for and search
 * in. Files are decoded to floats first, and looping, mixing and cutting are done on those.
 * Scaling to the peak and rounding come last, once for a whole pattern or background, so levels
 * within it keep their proportions.
 */
#include "theme_sounds.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <random>

#include "host_files/sample_format.h"
#include "host_files/sound_file_decoder.h"
#include "kernels/kernel_types.h"

namespace scan_testing {

namespace {

constexpr float PeakLevel = 0.9F;

Sound decoded(const std::filesystem::path& path) {
  common::Result<host_files::SoundFileDecoder> decoder =
      host_files::SoundFileDecoder::open(path.string());
  if (!decoder) {
    return {};
  }
  Sound sound;
  Sound chunk(kernels::SampleRateHz);
  for (;;) {
    const common::Result<std::size_t> read = decoder->read_values(chunk);
    // A read error ends the sound just as its end does: what was decoded before it is kept.
    if (!read || *read == 0) {
      return sound;
    }
    sound.insert(sound.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(*read));
  }
}

Bytes at_peak(const Sound& sound) {
  // Starting above zero keeps silence from dividing zero by zero; its samples stay 0 before
  // rounding.
  float peak = 1e-9F;
  for (const float value : sound) {
    peak = std::max(peak, std::abs(value));
  }
  Bytes samples(sound.size());
  std::transform(sound.begin(), sound.end(), samples.begin(), [peak](float value) {
    return host_files::to_card_sample(value * PeakLevel / peak);
  });
  return samples;
}

}  // namespace

std::vector<Sound> theme_sounds(const std::vector<std::string>& left_out) {
  std::vector<std::filesystem::path> paths;
  std::error_code error;
  // Given an error code, a missing directory makes an empty loop instead of an exception.
  for (const auto& entry : std::filesystem::directory_iterator(ThemeDirectory, error)) {
    if (entry.path().extension() == ".oga" &&
        std::find(left_out.begin(), left_out.end(), entry.path().stem().string()) ==
            left_out.end()) {
      paths.push_back(entry.path());
    }
  }
  // Directory order is unspecified, and theme_background picks sounds by index: unsorted, one seed
  // could give different backgrounds.
  std::sort(paths.begin(), paths.end());
  std::vector<Sound> sounds;
  for (const std::filesystem::path& path : paths) {
    sounds.push_back(decoded(path));
  }
  return sounds;
}

Sound theme_sound(const std::string& name) {
  return decoded(std::filesystem::path(ThemeDirectory) / (name + ".oga"));
}

Bytes looped_pattern(const Sound& sound) {
  Sound looped(kernels::BlockSamples);
  // An empty sound leaves the block at zero and never reaches the modulo.
  for (std::size_t sample = 0; sample < looped.size() && !sound.empty(); ++sample) {
    looped[sample] = sound[sample % sound.size()];
  }
  return at_peak(looped);
}

// `sounds` must not be empty: size() - 1 would wrap round to the largest index.
Bytes theme_background(const std::vector<Sound>& sounds, std::size_t samples, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<std::size_t> which(0, sounds.size() - 1);
  std::uniform_real_distribution<float> level(0.3F, 1.0F);
  std::uniform_real_distribution<double> gap_s(0.5, 8);
  std::normal_distribution<float> low_noise(0.0F, 0.01F);
  Sound background;
  background.reserve(samples);
  while (background.size() < samples) {
    const Sound& sound = sounds[which(generator)];
    const float gain = level(generator);
    for (const float value : sound) {
      background.push_back(value * gain);
    }
    // At least half a second long, so the loop ends even if every sound drawn is empty.
    const auto gap = static_cast<std::size_t>(gap_s(generator) * kernels::SampleRateHz);
    for (std::size_t sample = 0; sample < gap; ++sample) {
      background.push_back(low_noise(generator));
    }
  }
  // Cut before scaling, so that the peak is one of the samples kept.
  background.resize(samples);
  return at_peak(background);
}

}  // namespace scan_testing
