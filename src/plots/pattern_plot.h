#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/result.h"
#include "plots/picture_size.h"

namespace plots {

// One band of a pattern's spectrum: its energy before and after the smoothing passes.
struct SpectrumBand {
  double low_hz = 0;
  double high_hz = 0;
  double energy = 0;
  double kept_energy = 0;
};

// What the pattern check found, as the picture shows it.
struct PatternPicture {
  std::string title;                  // the pattern file's name and the verdict
  std::vector<std::uint8_t> samples;  // the card's samples, 0x80 the silent middle
  std::vector<bool> rise_bits;        // as the comparison sees them, earliest first
  std::vector<SpectrumBand> bands;    // from the lowest band up
  // The agreement of the pattern's code with itself at every alignment, alignment 0 first, and
  // the best alignment away from zero (the one that makes a periodic sound fire twice).
  std::vector<std::uint16_t> self_agreement;
  std::size_t best_other_alignment = 0;
  // Added with defaults for the axes and the rise bits' reference line: the samples' rate (an
  // alignment is one sample), and the rise bits a pattern needs (0: none drawn).
  double sample_rate_hz = 6144;
  std::size_t rise_bits_needed = 0;
};

// The share of the pattern's energy before the smoothing that the smoothing keeps, in percent:
// overall, and per band (what each band keeps of the whole, so that the bands add up to the
// whole's share). Each is 0 to 100: what the smoothing's rounding adds where a band held next to
// nothing is no energy kept.
double kept_percent(const std::vector<SpectrumBand>& bands);
std::vector<double> kept_percent_per_band(const std::vector<SpectrumBand>& bands);

// Writes the picture as PNG or SVG by the path's extension: done, or the one-line
// reason it is not written.
common::Result<void> draw_pattern(const std::string& path, const PatternPicture& picture);

// The picture's size in pixels: 1,260 wide, the height growing only with the rise bits' rows.
PictureSize pattern_picture_size(const PatternPicture& picture);

}  // namespace plots
