#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "kernels/kernel_types.h"
#include "kernels/spectral_correlation.h"

namespace kernels::spectral {

// Three patterns share one correlation: the stream is correlated in double precision with
// p1 + R p2 + R^2 p3 (R = 2^15, each p the pattern's ±1 values), which gives, at every alignment,
// a1 + R a2 + R^2 a3 for the three patterns' agreement counts less half a block, a_i in
// [-9216, 9216]. That integer, below 2^44 in size, is exact in double precision with room to
// spare, and its three 15-bit fields are the counts. A double-precision transform costs about two
// single-precision ones, so a pattern costs about two thirds of the transform it would alone, and
// three patterns' coefficients, in double precision, take two thirds of what one pattern's take
// in single precision for each of them.
inline constexpr std::size_t PatternsPerCorrelation = 3;

// The coefficients three patterns are correlated with together (see packed_correlation.cpp), for
// one block's transform and for the longer transform of RunBlocks consecutive blocks.
struct PackedCoefficients;
struct RunCoefficients;

// The blocks patterns are to be compared with: in any order (one block's transform each), or
// consecutive ones, each the history of the next, several at a time, whose runs of RunBlocks are
// correlated in one longer transform each: a pattern then costs about a sixth less but takes
// nearly three and a half times the memory, for the runs' coefficients.
enum class BlockOrder { Any, Consecutive };

// Patterns made ready for the correlation, three at a time in the order given (the last group
// may hold fewer), with their codes for an exact count where the correlation cannot be trusted.
// Fewer than three are prepared for the single-precision correlation instead, one by one: there
// the stream's transform and the patterns' cost less in single precision. Whoever compares
// against the patterns keeps them for as long as they are in use: memory_bytes_per_pattern() a
// pattern.
class PackedPatterns {
 public:
  PackedPatterns();
  explicit PackedPatterns(std::vector<EncodedSignal> codes, BlockOrder order = BlockOrder::Any);
  PackedPatterns(PackedPatterns&&) noexcept;
  PackedPatterns& operator=(PackedPatterns&&) noexcept;
  ~PackedPatterns();

  std::size_t size() const { return codes_.size(); }
  const EncodedSignal& code(std::size_t pattern) const { return codes_[pattern]; }
  std::size_t group_count() const { return groups_.size(); }
  const PackedCoefficients& group(std::size_t group) const { return *groups_[group]; }
  // Each group's coefficients for runs, with BlockOrder::Consecutive only.
  bool has_runs() const { return !run_groups_.empty(); }
  const RunCoefficients& run_group(std::size_t group) const { return *run_groups_[group]; }
  // The patterns prepared one by one, when there are fewer than three.
  std::span<const PreparedPattern> single_patterns() const { return single_patterns_; }

  // What the patterns hold in memory for each pattern of a full group (PreparedPattern's where
  // there are fewer than three).
  static std::size_t memory_bytes_per_pattern(BlockOrder order);

 private:
  std::vector<EncodedSignal> codes_;
  std::vector<std::unique_ptr<PackedCoefficients>> groups_;
  std::vector<std::unique_ptr<RunCoefficients>> run_groups_;
  std::vector<PreparedPattern> single_patterns_;
};

// Agreement statistics of every pattern against every block (see the other correlate_blocks):
// `stats[block * patterns.size() + pattern]`. Patterns prepared for consecutive blocks take
// every RunBlocks blocks in a row that are consecutive in one transform, the others one by one. A
// group's three patterns are trusted or refused together; the refused ones come back in order of
// block and pattern, their records left alone.
std::vector<UntrustedCounts> correlate_blocks(std::span<const BlockCodes> blocks,
                                              const PackedPatterns& patterns,
                                              std::span<ComparisonStats> stats,
                                              float guard_distance = GuardDistance,
                                              SpectralForm form = SpectralForm::Fastest);

}  // namespace kernels::spectral
