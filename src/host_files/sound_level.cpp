#include "host_files/sound_level.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "host_files/sound_file_decoder.h"

namespace host_files {

namespace {

// Levels from 0 to twice full scale (the decoder's clamp), in steps far finer than a card step.
constexpr std::size_t LevelSteps = 1 << 16;
constexpr double HighestLevel = 2.0;

std::size_t level_step(float value) {
  const double level = std::min(std::fabs(static_cast<double>(value)), HighestLevel);
  return std::min(static_cast<std::size_t>(level / HighestLevel * LevelSteps), LevelSteps - 1);
}

}  // namespace

common::Result<double> sound_level(const std::string& path, double share) {
  auto decoder = SoundFileDecoder::open(path);
  if (!decoder) {
    return decoder.failure();
  }
  std::vector<std::uint64_t> counts(LevelSteps);
  std::vector<float> values(65'536);
  std::uint64_t total = 0;
  while (true) {
    auto read = decoder->read_values(values);
    if (!read) {
      return read.failure();
    }
    if (*read == 0) {
      break;
    }
    for (std::size_t at = 0; at < *read; ++at) {
      ++counts[level_step(values[at])];
    }
    total += *read;
  }
  const auto wanted = static_cast<std::uint64_t>(std::ceil(share * static_cast<double>(total)));
  std::uint64_t seen = 0;
  for (std::size_t step = 0; step < LevelSteps; ++step) {
    seen += counts[step];
    if (seen >= wanted && seen > 0) {
      // The top of the step, so that the level is never below a sample it stands for; the
      // lowest step is far below the card's resolution, and silence.
      return step == 0 ? 0.0 : static_cast<double>(step + 1) / LevelSteps * HighestLevel;
    }
  }
  return 0.0;
}

double gain_db_for_level(double level, double target) {
  if (level <= 0) {
    return 0;
  }
  return 20.0 * std::log10(target / level);
}

}  // namespace host_files
