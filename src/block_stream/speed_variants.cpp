/*
 * Makes copies of each pattern as it sounds at slightly different playback speeds, encodes them,
 * and finds for each block and pattern the copy that matches best. Preparation fills one table of
 * codes, indexed by pattern and then variant, which the groups are packed from and the results
 * point into; it must therefore outlive the results. Comparison either runs every group against
 * every block or hands over to the coarse-to-fine search, as chosen during preparation. Both ways
 * feed their statistics through the same selection of the best variant.
 */
#include "block_stream/speed_variants.h"

#include <soxr.h>

#include <cmath>
#include <stdexcept>
#include <string>

#include "block_stream/speed_search.h"
#include "host_files/sample_format.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"

namespace block_stream {

// Neighbouring speeds end up at most twice the largest gap apart. The small subtraction keeps a
// quotient that rounding left just above a whole number from costing an extra step on each side.
std::vector<double> variant_speeds(double tolerance_percent) {
  // Steps on each side, so that a speed halfway between two lies at most the gap from one.
  const auto steps =
      static_cast<std::size_t>(std::ceil(tolerance_percent / (2 * LargestSpeedGapPercent) - 1e-9));
  // The order is part of the contract with variant_at_step: speed 0 first, then each step's faster
  // and slower speed. A tolerance of 1 percent in two steps gives 0, 0.5, -0.5, 1, -1. With a
  // tolerance of 0 the loop does not run, so nothing is divided by zero.
  std::vector<double> speeds = {0.0};
  for (std::size_t step = 1; step <= steps; ++step) {
    const double speed = tolerance_percent * static_cast<double>(step) / static_cast<double>(steps);
    speeds.push_back(speed);
    speeds.push_back(-speed);
  }
  return speeds;
}

kernels::PatternSamples pattern_at_speed(const kernels::PatternSamples& pattern,
                                         double speed_percent) {
  std::vector<float> values(pattern.size());
  for (std::size_t at = 0; at < pattern.size(); ++at) {
    // Unsigned samples centred on 128 become floats from -1 up to just below 1: 0 gives -1, 128
    // gives 0 and 255 gives about 0.992.
    values[at] = (static_cast<float>(pattern[at]) - 128.0F) / 128.0F;
  }
  // Played `factor` times fast, the pattern's samples last as many at a rate that many times the
  // card's: resampling from that rate to the card's makes them as the card hears them.
  const double factor = 1.0 + speed_percent / 100.0;
  // The output is no longer than the pattern. A slower copy would need more room, so its end is
  // cut off; a faster one, at +2 percent about 1/1.02 of the length, leaves a remainder.
  std::vector<float> resampled(pattern.size());
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  std::size_t made = 0;
  const soxr_error_t error = soxr_oneshot(kernels::SampleRateHz * factor, kernels::SampleRateHz, 1,
                                          values.data(), values.size(), nullptr, resampled.data(),
                                          resampled.size(), &made, &io, &quality, nullptr);
  if (error != nullptr) {
    throw std::runtime_error(std::string("cannot resample a pattern: ") + error);
  }
  kernels::PatternSamples samples;
  // Silence goes in first, so that whatever the resampler did not fill is defined.
  samples.fill(kernels::SilenceSample);
  for (std::size_t at = 0; at < made && at < samples.size(); ++at) {
    samples[at] = host_files::to_card_sample(resampled[at]);
  }
  return samples;
}

SpeedVariants prepare_speed_variants(std::span<const kernels::PatternSamples> patterns,
                                     const kernels::AgreementTable& agreement_table,
                                     double tolerance_percent,
                                     const SpeedSearchSettings& settings) {
  SpeedVariants variants;
  variants.speeds_percent = variant_speeds(tolerance_percent);
  variants.pattern_count = patterns.size();
  variants.codes.resize(patterns.size());
  for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
    std::vector<kernels::EncodedSignal>& codes = variants.codes[pattern];
    codes.resize(variants.speeds_percent.size());
    // Speed 0 is the pattern itself, not a resampled copy of it. The encoding smooths the
    // samples in place.
    kernels::PatternSamples samples = patterns[pattern];
    kernels::encode_block(samples, codes[0]);
    for (std::size_t variant = 1; variant < codes.size(); ++variant) {
      // Each variant is made from the original pattern, because `samples` still holds the smoothed
      // copy of the variant before.
      samples = pattern_at_speed(patterns[pattern], variants.speeds_percent[variant]);
      kernels::encode_block(samples, codes[variant]);
    }
  }
  // Pattern by pattern, each pattern's variants in order.
  std::vector<VariantMember> every;
  for (std::size_t pattern = 0; pattern < patterns.size(); ++pattern) {
    for (std::size_t variant = 0; variant < variants.speeds_percent.size(); ++variant) {
      every.push_back({pattern, variant});
    }
  }
  variants.every = group_variants(variants, agreement_table, every);
  variants.search = settings.search;
  // This comes last because choosing the coarse speeds reads the codes, speeds and pattern count
  // filled in above.
  if (settings.search == SpeedSearch::CoarseToFine) {
    prepare_coarse_speeds(variants, agreement_table, settings.thresholds);
  }
  return variants;
}

// Groups are filled to the last slot before a new one is opened, so member i sits in group i /
// PatternSlots, slot i % PatternSlots; callers in the speed search map results back by that rule.
// With three slots, seven members make groups of 3, 3 and 1, and `count` tells how many slots of a
// group are in use.
VariantGroups group_variants(const SpeedVariants& variants,
                             const kernels::AgreementTable& agreement_table,
                             std::span<const VariantMember> members) {
  VariantGroups packed;
  for (const VariantMember& member : members) {
    if (packed.groups.empty() || packed.groups.back().count == kernels::PatternSlots) {
      packed.groups.emplace_back();
      packed.groups.back().agreement_table = agreement_table;
      packed.members.emplace_back();
    }
    PatternGroup& group = packed.groups.back();
    group.codes[group.count] = variants.codes[member.pattern][member.variant];
    packed.members.back()[group.count] = member;
    ++group.count;
  }
  return packed;
}

// Starting at -1 lets a first variant with coincidence 0 still be taken. `best` is reset here, so
// earlier results in it are lost, and its code pointers stay null until a variant is considered.
BestVariants::BestVariants(const SpeedVariants& variants, VariantComparison& best)
    : coincidence_(variants.pattern_count, -1), variant_(variants.pattern_count) {
  const std::size_t patterns = variants.pattern_count;
  best = {std::vector<kernels::ComparisonStats>(patterns),
          {std::vector<double>(patterns), std::vector<const kernels::EncodedSignal*>(patterns)},
          false,
          0};
}

// Entry n belongs to `best[n]`, and the two must be passed to `consider` together: one holds the
// highest coincidence so far, the other the statistics that go with it.
std::vector<BestVariants> best_variants_of(const SpeedVariants& variants,
                                           std::span<VariantComparison> best) {
  std::vector<BestVariants> kept;
  kept.reserve(best.size());
  for (VariantComparison& one : best) {
    kept.emplace_back(variants, one);
  }
  return kept;
}

// If variants 1 and 3 both reach 40, variant 1 is kept: a later 3 does not displace it, and a
// later 1 displaces 3. This makes the result the same whether variants arrive in group order or
// level by level.
void BestVariants::consider(const SpeedVariants& variants, const VariantMember& member,
                            const kernels::ComparisonStats& stats, VariantComparison& best) {
  ++best.variants_compared;
  const int coincidence = kernels::compute_coincidence(stats);
  int& highest = coincidence_[member.pattern];
  std::size_t& chosen = variant_[member.pattern];
  // Of equals the earlier variant, the nearer to speed 0, whatever order they came in.
  if (coincidence > highest || (coincidence == highest && member.variant < chosen)) {
    highest = coincidence;
    chosen = member.variant;
    best.stats[member.pattern] = stats;
    best.matched.speed_percent[member.pattern] = variants.speeds_percent[member.variant];
    // A pointer into the table of codes, not a copy: resizing or destroying `variants` would leave
    // it dangling.
    best.matched.code[member.pattern] = &variants.codes[member.pattern][member.variant];
  }
}

void compare_with_groups(kernels::KernelForm form, const SpeedVariants& variants,
                         const VariantGroups& packed, std::span<const BlockCodes> blocks,
                         std::span<VariantComparison> best, std::span<BestVariants> kept) {
  for (std::size_t group = 0; group < packed.groups.size(); ++group) {
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      const kernels::SlotStats slot_stats = compare_group(
          form, packed.groups[group], *blocks[block].history_code, *blocks[block].live_code);
      // Slots from `count` on hold no member, so their statistics are ignored.
      for (std::size_t slot = 0; slot < packed.groups[group].count; ++slot) {
        kept[block].consider(variants, packed.members[group][slot], slot_stats[slot], best[block]);
      }
    }
  }
}

void compare_blocks_at_speeds(kernels::KernelForm form, const SpeedVariants& variants,
                              std::span<const BlockCodes> blocks,
                              std::span<VariantComparison> best) {
  if (variants.search == SpeedSearch::CoarseToFine) {
    compare_blocks_coarse_to_fine(form, variants, blocks, best);
    return;
  }
  // Must come before the comparison, since it also sizes the vectors in `best` that `consider`
  // writes to.
  std::vector<BestVariants> kept = best_variants_of(variants, best);
  compare_with_groups(form, variants, variants.every, blocks, best, kept);
}

}  // namespace block_stream
