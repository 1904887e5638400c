/*
 * Turns one pattern's findings into a text report and into the data for a picture, with the same
 * verdict heading both.
 */
#include "pattern_tools/check_report.h"

#include "kernels/block_encoding.h"

namespace pattern_tools {

// Gives a heading line, then two lines for each finding in the order stored; without findings the
// heading stands alone.
std::string check_report(const std::string& name, const PatternFindings& findings) {
  std::string text = name + ": " + verdict_name(findings.verdict) + "\n";
  for (const Finding& finding : findings.findings) {
    text += "  " + finding.name + " [" + verdict_name(finding.verdict) +
            "]: " + finding.measurement + "\n    " + finding.advice + "\n";
  }
  return text;
}

plots::PatternPicture pattern_picture(const std::string& name,
                                      const kernels::PatternSamples& samples,
                                      const PatternFindings& findings) {
  plots::PatternPicture picture;
  picture.title = name + ": " + verdict_name(findings.verdict);
  picture.samples.assign(samples.begin(), samples.end());
  // encode_block gets a copy because it takes samples it may change; the picture keeps the
  // caller's samples beside the rise bits derived from the copy.
  kernels::PatternSamples smoothed = samples;
  kernels::EncodedSignal code;
  kernels::encode_block(smoothed, code);
  picture.rise_bits = rise_bits_in_order(code);
  for (const BandEnergy& band : findings.bands) {
    picture.bands.push_back({band.low_hz, band.high_hz, band.energy, band.kept_energy});
  }
  picture.self_agreement = findings.self_agreement;
  picture.best_other_alignment = findings.best_other_shift;
  return picture;
}

}  // namespace pattern_tools
