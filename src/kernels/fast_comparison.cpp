#include "kernels/fast_comparison.h"

#include <algorithm>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

#include "kernels/agreement_table.h"
#include "kernels/packed_correlation.h"
#include "kernels/spectral_correlation.h"
#include "kernels/spectral_plan.h"
#include "kernels/word64_comparison.h"

namespace kernels::fast {

namespace {

using ExactComparison = void (*)(const ComparisonData&);

void compare_slots(const ComparisonData& data, std::size_t pattern_count,
                   ExactComparison exact_comparison) {
  data.safe_point();
  // The correlation counts true agreements; a table that is not the built one (all zeros before
  // a comparison starts) counts something else, which only the shifting form reproduces.
  if (data.agreement_table != built_agreement_table() ||
      !spectral::correlate_patterns(data, pattern_count)) {
    exact_comparison(data);
    return;
  }
  data.history_code = data.live_code;
}

const EncodedSignal& code_at(const spectral::PackedPatterns& patterns, std::size_t pattern) {
  return patterns.code(pattern);
}
const EncodedSignal& code_at(std::span<const spectral::PreparedPattern> patterns,
                             std::size_t pattern) {
  return patterns[pattern].code();
}

// Exact statistics of one block's patterns at `indices`, three at a time, so that they share the
// 64-bit form's shift of the history.
template <class Patterns>
void compare_exactly(const spectral::BlockCodes& block, const Patterns& patterns,
                     std::span<const std::size_t> indices, const AgreementTable& agreement_table,
                     std::span<ComparisonStats> stats) {
  constexpr ExactComparison ByCount[] = {word64::compare_one_pattern, word64::compare_two_patterns,
                                         word64::compare_three_patterns};
  for (std::size_t first = 0; first < indices.size(); first += PatternSlots) {
    const std::size_t count = std::min(PatternSlots, indices.size() - first);
    PatternCodes codes{};
    for (std::size_t slot = 0; slot < count; ++slot) {
      codes[slot] = code_at(patterns, indices[first + slot]);
    }
    // The shifting form moves the codes; these copies are its to move.
    EncodedSignal live = block.live_code;
    EncodedSignal history = block.history_code;
    SlotStats slot_stats{};
    ByCount[count - 1]({live, history, codes, agreement_table, slot_stats});
    for (std::size_t slot = 0; slot < count; ++slot) {
      stats[indices[first + slot]] = slot_stats[slot];
    }
  }
}

// The patterns' correlation through the transform, and exact counts for those it could not
// trust, whichever way the patterns were prepared.
template <class Patterns>
void compare_in_blocks(std::span<const spectral::BlockCodes> blocks, const Patterns& patterns,
                       const AgreementTable& agreement_table, std::span<ComparisonStats> stats,
                       float guard_distance) {
  const std::size_t pattern_count = patterns.size();
  std::vector<spectral::UntrustedCounts> untrusted;
  if (agreement_table == built_agreement_table()) {
    untrusted = spectral::correlate_blocks(blocks, patterns, stats, guard_distance);
  } else {
    // Only the shifting form counts with a table that is not the built one (see compare_slots).
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
        untrusted.push_back({block, pattern});
      }
    }
  }
  // Per block, the patterns it could not trust, in order.
  std::vector<std::size_t> indices;
  for (std::size_t start = 0; start < untrusted.size();) {
    const std::size_t block = untrusted[start].block;
    indices.clear();
    for (; start < untrusted.size() && untrusted[start].block == block; ++start) {
      indices.push_back(untrusted[start].pattern);
    }
    compare_exactly(blocks[block], patterns, indices, agreement_table,
                    stats.subspan(block * pattern_count, pattern_count));
  }
}

}  // namespace

void compare_patterns_in_blocks(std::span<const spectral::BlockCodes> blocks,
                                const spectral::PackedPatterns& patterns,
                                const AgreementTable& agreement_table,
                                std::span<ComparisonStats> stats, float guard_distance) {
  compare_in_blocks(blocks, patterns, agreement_table, stats, guard_distance);
}

void compare_patterns_in_blocks(std::span<const spectral::BlockCodes> blocks,
                                std::span<const spectral::PreparedPattern> patterns,
                                const AgreementTable& agreement_table,
                                std::span<ComparisonStats> stats, float guard_distance) {
  compare_in_blocks(blocks, patterns, agreement_table, stats, guard_distance);
}

void compare_patterns(const EncodedSignal& live_code, const EncodedSignal& history_code,
                      const spectral::PackedPatterns& patterns,
                      const AgreementTable& agreement_table, std::span<ComparisonStats> stats) {
  const spectral::BlockCodes block{live_code, history_code};
  compare_patterns_in_blocks(std::span(&block, 1), patterns, agreement_table, stats);
}

void compare_one_pattern(const ComparisonData& data) {
  compare_slots(data, 1, word64::compare_one_pattern);
}

void compare_two_patterns(const ComparisonData& data) {
  compare_slots(data, 2, word64::compare_two_patterns);
}

void compare_three_patterns(const ComparisonData& data) {
  compare_slots(data, 3, word64::compare_three_patterns);
}

void prepare_fast_comparison(std::shared_ptr<spectral::PlanCache> cache) {
  spectral::SpectralPlan::instance(cache.get()).plan_patiently(std::move(cache));
}

}  // namespace kernels::fast
