#pragma once

#include <compare>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "kernels/kernel_types.h"

namespace kernels::spectral {

// A single-precision result may be trusted only while every agreement count it gives lies this
// close to an integer; rounding errors seen in practice stay below a tenth of this.
inline constexpr float GuardDistance = 1.0f / 16;

// How the passes around the transforms run: with the best vector instructions the processor has
// (Fastest), with a given set of them, or portably, as a processor without them does. A given
// form is used only where spectral_form_available() says the processor has it.
enum class SpectralForm { Fastest, Avx512, Avx2, Portable };
bool spectral_form_available(SpectralForm form);

// The coefficients one pattern is correlated with (see spectral_correlation.cpp).
struct PatternCoefficients;

// A pattern made ready for the correlation: its coefficients, worked out once from its code (one
// transform and a pass in double precision), and the code itself for an exact count when the
// correlation cannot be trusted. Whoever compares against the pattern keeps it for as long as
// the pattern is in use: memory_bytes() a pattern.
class PreparedPattern {
 public:
  explicit PreparedPattern(const EncodedSignal& code);
  PreparedPattern(PreparedPattern&&) noexcept;
  PreparedPattern& operator=(PreparedPattern&&) noexcept;
  ~PreparedPattern();

  const EncodedSignal& code() const { return code_; }
  const PatternCoefficients& coefficients() const { return *coefficients_; }

  // What one prepared pattern holds in memory.
  static std::size_t memory_bytes();

 private:
  EncodedSignal code_;
  std::unique_ptr<PatternCoefficients> coefficients_;
};

// The codes of one block's comparison: the block's own and the one before it.
struct BlockCodes {
  const EncodedSignal& live_code;
  const EncodedSignal& history_code;
};

// A pattern of a block whose counts came out too far from integers to be trusted.
struct UntrustedCounts {
  std::size_t block;
  std::size_t pattern;

  auto operator<=>(const UntrustedCounts&) const = default;
};

// Agreement statistics of every pattern against every block by cross-correlating each block's
// ±1 stream with each pattern through the transform: A_k = (18432 + C_k) / 2. Each block's
// stream is transformed once for all patterns, and a pattern's coefficients are used for a few
// blocks in a row while they are in the processor's cache. `stats` holds one record per block
// and pattern, the block's patterns together: stats[block * patterns.size() + pattern]. Returns
// those whose counts came out farther than `guard_distance` from an integer, their records left
// alone, in order of block and pattern: the caller then counts them exactly. Counts true
// agreements, as the built agreement table does.
std::vector<UntrustedCounts> correlate_blocks(std::span<const BlockCodes> blocks,
                                              std::span<const PreparedPattern> patterns,
                                              std::span<ComparisonStats> stats,
                                              float guard_distance = GuardDistance,
                                              SpectralForm form = SpectralForm::Fastest);

// The same for slots 1 to `pattern_count` of one comparison, all or nothing: false, leaving
// `slot_stats` alone, when any count is too far from an integer. The slots' patterns are
// prepared here and kept per thread for as long as the same codes keep coming. Reads the codes
// only.
bool correlate_patterns(const ComparisonData& data, std::size_t pattern_count,
                        float guard_distance = GuardDistance,
                        SpectralForm form = SpectralForm::Fastest);

}  // namespace kernels::spectral
