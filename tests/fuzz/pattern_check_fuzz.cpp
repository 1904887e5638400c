// libFuzzer target: the pattern check on any samples, as quorvel-pattern check gives it any file
// of pattern size. Every finding is within its range, the verdict is the worst finding's, and
// every finding has its line of advice.
#include <algorithm>
#include <cassert>
#include <cstddef>
#include <cstdint>

#include "pattern_tools/check_report.h"
#include "pattern_tools/pattern_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Short inputs are repeated to fill the pattern, so that the fuzzer's small inputs still
  // reach periodic and silent patterns.
  kernels::PatternSamples samples;
  samples.fill(kernels::SilenceSample);
  for (std::size_t at = 0; size > 0 && at < samples.size(); ++at) {
    samples[at] = data[at % size];
  }
  const pattern_tools::PatternFindings findings = pattern_tools::check_pattern(samples);
  assert(findings.rise_bits <= kernels::BlockSamples);
  assert(findings.kept_energy_share >= 0);
  assert(findings.repeat_share >= 0 && findings.repeat_share <= 1);
  assert(findings.self_agreement.size() == kernels::BlockSamples);
  assert(findings.best_other_shift < kernels::BlockSamples);
  assert(findings.peak_steps <= 128);
  assert(!findings.findings.empty());
  pattern_tools::Verdict worst = pattern_tools::Verdict::Good;
  for (const pattern_tools::Finding& finding : findings.findings) {
    assert(!finding.advice.empty() && !finding.measurement.empty());
    worst = std::max(worst, finding.verdict);
  }
  assert(worst == findings.verdict);
  const plots::PatternPicture picture = pattern_tools::pattern_picture("f.wav", samples, findings);
  assert(picture.rise_bits.size() == kernels::BlockSamples);
  assert(static_cast<std::size_t>(std::count(picture.rise_bits.begin(), picture.rise_bits.end(),
                                             true)) == findings.rise_bits);
  return 0;
}
