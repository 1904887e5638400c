#pragma once

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "block_stream/block_statistics.h"
#include "block_stream/detection_options.h"
#include "kernels/kernel_selection.h"
#include "kernels/kernel_types.h"

namespace block_stream {

// No speed within the tolerance lies further than this from a compared one: a third of what
// costs the plain comparison a third of its detections.
inline constexpr double LargestSpeedGapPercent = 0.01;

// The speeds, in percent, that each pattern is compared at for a tolerance of `tolerance_percent`:
// evenly spaced from -tolerance to +tolerance, at most twice the largest gap apart; 0 (the
// pattern as it is) first, then outwards, +step before -step, so that equal coincidences go to
// the speed nearest 0. 201 speeds at 2 %.
std::vector<double> variant_speeds(double tolerance_percent);

// The pattern as it sounds in a recording running 1 + speed_percent/100 times fast: resampled
// to that many times shorter, rounded as the card rounds, and padded with silence to 3 s when it
// is shorter or cut to 3 s when it is longer.
kernels::PatternSamples pattern_at_speed(const kernels::PatternSamples& pattern,
                                         double speed_percent);

// One variant of one pattern.
struct VariantMember {
  std::size_t pattern = 0;
  std::size_t variant = 0;
};

// Variants packed in groups of up to three for the kernels, in the order given.
struct VariantGroups {
  std::vector<PatternGroup> groups;
  std::vector<std::array<VariantMember, kernels::PatternSlots>> members;  // of each group's slots
};

// One level of the coarse-to-fine search of a pattern: every `stride`-th speed (and the ends
// where they lie further than half a stride from the last), compared near a speed of the level
// before that passed its screen, each passing this level's where its coincidence is at least
// `screen_coincidence`.
struct SearchLevel {
  std::size_t stride = 1;
  unsigned screen_coincidence = 0;
};

// What the coarse-to-fine search holds of one pattern: the coarse level, compared with every
// block, then the finer levels, strides narrowing, and past them every speed within reach.
struct CoarseSpeeds : SearchLevel {
  std::vector<SearchLevel> finer;
};

// Every pattern at every speed, encoded, and packed for the search chosen.
struct SpeedVariants {
  std::vector<double> speeds_percent;  // of variant v, the same for every pattern
  std::size_t pattern_count = 0;
  std::vector<std::vector<kernels::EncodedSignal>> codes;  // [pattern][variant]
  SpeedSearch search = SpeedSearch::Exhaustive;
  VariantGroups every;               // every variant of every pattern
  std::vector<CoarseSpeeds> coarse;  // [pattern], coarse to fine only
  // The coarse variants of every pattern, in that order, prepared for the fast form when they
  // fit in KeptCoarseBytes (else prepared a few at a time as they are compared).
  std::vector<VariantMember> coarse_members;
  PreparedPatterns coarse_patterns;
};

// What one search keeps prepared of its coarse variants at most: more would take memory from
// other sources and threads that cost less than preparing again.
inline constexpr std::size_t KeptCoarseBytes = std::size_t{64} << 20;

// How the speeds are to be searched, and each pattern's threshold (one for all, or one per
// pattern), which the coarse stage keeps a margin below.
struct SpeedSearchSettings {
  SpeedSearch search = SpeedSearch::Exhaustive;
  std::vector<unsigned> thresholds{};
};

// Variants that the pattern check would refuse (a pattern just above the rises needed, shortened
// and padded with silence) are compared all the same: the check is there to make the operator
// record a better pattern, and this pattern was accepted; leaving its fast variants out would
// leave holes in the speeds searched.
SpeedVariants prepare_speed_variants(std::span<const kernels::PatternSamples> patterns,
                                     const kernels::AgreementTable& agreement_table,
                                     double tolerance_percent,
                                     const SpeedSearchSettings& settings = {});

// The variants of `members`, three to a group, in that order.
VariantGroups group_variants(const SpeedVariants& variants,
                             const kernels::AgreementTable& agreement_table,
                             std::span<const VariantMember> members);

// Per pattern, the speed and the code of the variant that matched a block best.
struct MatchedVariants {
  std::vector<double> speed_percent;
  std::vector<const kernels::EncodedSignal*> code;
};

struct VariantComparison {
  std::vector<kernels::ComparisonStats> stats;  // of each pattern's best variant
  MatchedVariants matched;
  // The coarse-to-fine search compared the block at fine speeds for some pattern.
  bool fine_stage = false;
  std::size_t variants_compared = 0;  // of every pattern
};

// Compares each block with the variants as the search chosen says (with every variant, a kernel
// call per group, when exhaustive) and keeps per pattern the variant of the highest coincidence
// (the nearest to speed 0 of equals) among those compared: `best[b]`, made anew, for
// `blocks[b]`. Group by group: the fast form keeps the last patterns it was given prepared, so
// that a group compared with many blocks in a row costs their preparation once instead of at
// every block.
void compare_blocks_at_speeds(kernels::KernelForm form, const SpeedVariants& variants,
                              std::span<const BlockCodes> blocks,
                              std::span<VariantComparison> best);

// Per pattern, the variant of the highest coincidence among those compared with one block so
// far; of equals the one nearest speed 0 (the lowest variant), whatever order they came in.
class BestVariants {
 public:
  // Also makes `best` anew for the variants' patterns.
  BestVariants(const SpeedVariants& variants, VariantComparison& best);
  void consider(const SpeedVariants& variants, const VariantMember& member,
                const kernels::ComparisonStats& stats, VariantComparison& best);

 private:
  std::vector<int> coincidence_;
  std::vector<std::size_t> variant_;
};

// One BestVariants for each of `best`.
std::vector<BestVariants> best_variants_of(const SpeedVariants& variants,
                                           std::span<VariantComparison> best);

// Each block compared with every group of `packed`, group by group, and `kept[b]` told of each
// pattern's statistics.
void compare_with_groups(kernels::KernelForm form, const SpeedVariants& variants,
                         const VariantGroups& packed, std::span<const BlockCodes> blocks,
                         std::span<VariantComparison> best, std::span<BestVariants> kept);

// Blocks compared group by group at once: enough to make the patterns' preparation rare, few
// enough to keep the blocks of a batch spread over the threads.
inline constexpr std::size_t BlocksPerVariantRun = 16;

}  // namespace block_stream
