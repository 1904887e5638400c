#pragma once

#include <memory>
#include <span>

#include "kernels/kernel_types.h"
#include "kernels/packed_correlation.h"
#include "kernels/plan_cache.h"
#include "kernels/spectral_correlation.h"

// The fastest exact form on this processor: a single-precision cross-correlation through the
// transform (FFTW picks the processor's vector instructions at run time), checked for exactness
// at every call, and the 64-bit form wherever the check fails or the agreement table is not the
// built one. Lets interrupts in once per call, before it starts.
namespace kernels::fast {

void compare_one_pattern(const ComparisonData& data);
void compare_two_patterns(const ComparisonData& data);
void compare_three_patterns(const ComparisonData& data);

// Any number of patterns, prepared once by the caller, against one block: the block's stream is
// transformed once for all of them, three at a time share a correlation, and a pattern whose
// counts cannot be trusted is counted exactly, the others not. `stats` has one record per pattern.
// Reads the codes only: the caller carries the live code into the history.
void compare_patterns(const EncodedSignal& live_code, const EncodedSignal& history_code,
                      const spectral::PackedPatterns& patterns,
                      const AgreementTable& agreement_table, std::span<ComparisonStats> stats);

// The same for several blocks at once, each with its own history (consecutive blocks of one
// source or blocks of different sources): a pattern's coefficients are then read from memory
// once for a few blocks, which is what makes hundreds of patterns cheaper. `stats` has one record
// per block and pattern, the block's patterns together: stats[block * patterns.size() + pattern].
// A count is trusted within `guard_distance` of an integer (see spectral_correlation.h).
void compare_patterns_in_blocks(std::span<const spectral::BlockCodes> blocks,
                                const spectral::PackedPatterns& patterns,
                                const AgreementTable& agreement_table,
                                std::span<ComparisonStats> stats,
                                float guard_distance = spectral::GuardDistance);

// The same for patterns prepared one by one, for a caller that keeps a changing set of them (the
// speed search's variants).
void compare_patterns_in_blocks(std::span<const spectral::BlockCodes> blocks,
                                std::span<const spectral::PreparedPattern> patterns,
                                const AgreementTable& agreement_table,
                                std::span<ComparisonStats> stats,
                                float guard_distance = spectral::GuardDistance);

// Plans the transform now rather than at the first comparison, with the plans kept in `cache`
// when one is given, and asks for patient planning, which starts with the first comparison, in
// the background at the lowest priority, and switches to the patient plan between two
// comparisons when it is ready (see SpectralPlan).
void prepare_fast_comparison(std::shared_ptr<spectral::PlanCache> cache);

}  // namespace kernels::fast
