#include "block_stream/speed_search.h"

#include <algorithm>
#include <cmath>

#include "block_stream/first_history.h"
#include "kernels/coincidence.h"

namespace block_stream {

namespace {

long step_count(const SpeedVariants& variants) {
  return static_cast<long>(variants.speeds_percent.size() / 2);
}

// How much of the coincidence the pattern gives with itself is left `step` variants off, for
// steps 1 to WidestStride / 2 (entry 0 is 1), each the least of the steps up to it on either
// side: the fall is not monotonic for sounds with a period.
std::vector<double> retained_coincidence(const SpeedVariants& variants, std::size_t pattern,
                                         const kernels::AgreementTable& agreement_table) {
  const long farthest = std::min<long>(WidestStride / 2, step_count(variants));
  std::vector<VariantMember> members;
  for (long step = -farthest; step <= farthest; ++step) {
    members.push_back({pattern, variant_at_step(step)});
  }
  const VariantGroups packed = group_variants(variants, agreement_table, members);
  const kernels::EncodedSignal history = first_history_code();
  const kernels::EncodedSignal& itself = variants.codes[pattern][0];
  std::vector<int> coincidence(members.size());
  for (std::size_t group = 0; group < packed.groups.size(); ++group) {
    const kernels::SlotStats stats =
        compare_group(kernels::KernelForm::Fast, packed.groups[group], history, itself);
    for (std::size_t slot = 0; slot < packed.groups[group].count; ++slot) {
      coincidence[group * kernels::PatternSlots + slot] = kernels::compute_coincidence(stats[slot]);
    }
  }
  const auto at = [&](long step) { return coincidence[static_cast<std::size_t>(step + farthest)]; };
  std::vector<double> retained = {1.0};
  const double own = std::max(1, at(0));
  for (long step = 1; step <= farthest; ++step) {
    retained.push_back(std::min({retained.back(), at(step) / own, at(-step) / own}));
  }
  return retained;
}

// Every stride-th step is coarse, and the two ends where they lie further than half a stride
// from the last, that the edges are covered as well.
bool is_coarse_step(long step, std::size_t stride, long steps) {
  const auto every = static_cast<long>(stride);
  return step % every == 0 || ((step == -steps || step == steps) && 2 * (steps % every) > every);
}

// Every block against every coarse variant: through the many-pattern comparison, so that each
// block's transform is made once for all of them and each variant's coefficients are read once
// for several blocks; variants not kept prepared are prepared a few at a time for the blocks.
void compare_coarse_variants(kernels::KernelForm form, const PreparedPatterns& coarse,
                             std::span<const BlockCodes> blocks,
                             std::span<kernels::ComparisonStats> stats) {
  if (form != kernels::KernelForm::Fast || coarse.spectral.size() == coarse.count()) {
    compare_blocks(form, coarse, blocks, stats);
    return;
  }
  constexpr std::size_t PreparedAtOnce = 32;
  for (std::size_t first = 0; first < coarse.count(); first += PreparedAtOnce) {
    const std::size_t count = std::min(PreparedAtOnce, coarse.count() - first);
    const auto from = coarse.codes.begin() + static_cast<std::ptrdiff_t>(first);
    const PreparedPatterns some = prepare_patterns(
        coarse.agreement_table, std::vector<kernels::EncodedSignal>(from, from + count));
    std::vector<kernels::ComparisonStats> some_stats(blocks.size() * count);
    compare_blocks(form, some, blocks, some_stats);
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      std::copy_n(some_stats.begin() + static_cast<std::ptrdiff_t>(block * count), count,
                  stats.begin() + static_cast<std::ptrdiff_t>(block * coarse.count() + first));
    }
  }
}

}  // namespace

std::size_t variant_at_step(long step) {
  return step == 0  ? 0
         : step > 0 ? static_cast<std::size_t>(2 * step - 1)
                    : static_cast<std::size_t>(-2 * step);
}

long step_of_variant(std::size_t variant) {
  const auto half = static_cast<long>((variant + 1) / 2);
  return variant % 2 == 1 ? half : -half;
}

void prepare_coarse_speeds(SpeedVariants& variants, const kernels::AgreementTable& agreement_table,
                           std::span<const unsigned> thresholds) {
  const long steps = step_count(variants);
  std::vector<VariantMember> coarse_members;
  variants.coarse.resize(variants.pattern_count);
  for (std::size_t pattern = 0; pattern < variants.pattern_count; ++pattern) {
    const std::vector<double> retained = retained_coincidence(variants, pattern, agreement_table);
    // No speed is further than half the stride, rounded up, from a coarse one.
    std::size_t stride = 1;
    while (stride < WidestStride && (stride + 2) / 2 < retained.size() &&
           retained[(stride + 2) / 2] >= RetainedFraction) {
      ++stride;
    }
    const unsigned threshold =
        thresholds.empty() ? 0 : thresholds[thresholds.size() == 1 ? 0 : pattern];
    const double kept = retained[std::min((stride + 1) / 2, retained.size() - 1)];
    variants.coarse[pattern] = {
        stride, static_cast<unsigned>(std::floor(threshold * ScreenMargin * kept))};
    for (long step = -steps; step <= steps; ++step) {
      if (is_coarse_step(step, stride, steps)) {
        coarse_members.push_back({pattern, variant_at_step(step)});
      }
    }
  }
  std::vector<kernels::EncodedSignal> codes;
  codes.reserve(coarse_members.size());
  for (const VariantMember& member : coarse_members) {
    codes.push_back(variants.codes[member.pattern][member.variant]);
  }
  const bool kept = coarse_members.size() * kernels::spectral::PreparedPattern::memory_bytes() <=
                    KeptCoarseBytes;
  variants.coarse_members = std::move(coarse_members);
  variants.coarse_patterns = prepare_patterns(
      agreement_table, std::move(codes),
      kept ? kernels::KernelForm::Fast : kernels::KernelForm::Word64);
}

void compare_blocks_coarse_to_fine(kernels::KernelForm form, const SpeedVariants& variants,
                                   std::span<const BlockCodes> blocks,
                                   std::span<VariantComparison> best) {
  const std::vector<VariantMember>& coarse = variants.coarse_members;
  std::vector<BestVariants> kept = best_variants_of(variants, best);
  // [block * coarse variants + coarse variant], as the many-pattern comparison gives them.
  std::vector<kernels::ComparisonStats> stats(blocks.size() * coarse.size());
  compare_coarse_variants(form, variants.coarse_patterns, blocks, stats);
  const long steps = step_count(variants);
  const kernels::AgreementTable& agreement_table = variants.coarse_patterns.agreement_table;
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    // The steps of each pattern to compare at: within a stride of a coarse speed that passed.
    std::vector<std::vector<bool>> wanted(variants.pattern_count,
                                          std::vector<bool>(variants.speeds_percent.size()));
    for (std::size_t index = 0; index < coarse.size(); ++index) {
      const VariantMember& member = coarse[index];
      const kernels::ComparisonStats& one = stats[block * coarse.size() + index];
      kept[block].consider(variants, member, one, best[block]);
      const CoarseSpeeds& speeds = variants.coarse[member.pattern];
      if (static_cast<unsigned>(kernels::compute_coincidence(one)) < speeds.screen_coincidence) {
        continue;
      }
      const long centre = step_of_variant(member.variant);
      const auto reach = static_cast<long>(speeds.stride) - 1;
      for (long step = std::max(-steps, centre - reach); step <= std::min(steps, centre + reach);
           ++step) {
        wanted[member.pattern][variant_at_step(step)] = true;
      }
    }
    std::vector<VariantMember> fine;
    for (std::size_t pattern = 0; pattern < variants.pattern_count; ++pattern) {
      for (std::size_t variant = 0; variant < wanted[pattern].size(); ++variant) {
        if (wanted[pattern][variant] &&
            !is_coarse_step(step_of_variant(variant), variants.coarse[pattern].stride, steps)) {
          fine.push_back({pattern, variant});
        }
      }
    }
    if (fine.empty()) {
      continue;
    }
    best[block].fine_stage = true;
    compare_with_groups(form, variants, group_variants(variants, agreement_table, fine),
                        blocks.subspan(block, 1), best.subspan(block, 1),
                        std::span(kept).subspan(block, 1));
  }
}

}  // namespace block_stream
