#include "block_stream/speed_search.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string_view>

#include "block_stream/first_history.h"
#include "kernels/coincidence.h"
#include "kernels/fast_comparison.h"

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
        coarse.agreement_table,
        std::vector<kernels::EncodedSignal>(from, from + static_cast<std::ptrdiff_t>(count)));
    std::vector<kernels::ComparisonStats> some_stats(blocks.size() * count);
    compare_blocks(form, some, blocks, some_stats);
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      std::copy_n(some_stats.begin() + static_cast<std::ptrdiff_t>(block * count), count,
                  stats.begin() + static_cast<std::ptrdiff_t>(block * coarse.count() + first));
    }
  }
}

// A level's stride, the widest that keeps `fraction`, and its screen.
SearchLevel search_level(const std::vector<double>& retained, double fraction, unsigned threshold) {
  // No speed is further than half the stride, rounded up, from a compared one.
  std::size_t stride = 1;
  while (stride < WidestStride && (stride + 2) / 2 < retained.size() &&
         retained[(stride + 2) / 2] >= fraction) {
    ++stride;
  }
  const double kept = retained[std::min((stride + 1) / 2, retained.size() - 1)];
  return {stride, static_cast<unsigned>(std::floor(threshold * ScreenMargin * kept))};
}

// The variants of the finer levels that one thread prepared last, kept for the blocks after:
// an occurrence is compared at the same few speeds in every block that sees it, and preparing a
// variant costs more than comparing it. Found by their codes, so that a variant of patterns
// replaced since (a reload) is never taken for another.
class PreparedVariants {
 public:
  // Memory per comparison thread: Capacity prepared variants.
  static constexpr std::size_t Capacity = 24;  // 5.4 MB

  // The prepared `codes` (at most Capacity), in order, moved to the front of those kept; the
  // least recently used make room.
  std::span<const kernels::spectral::PreparedPattern> bring_forward(
      std::span<const kernels::EncodedSignal* const> codes) {
    for (std::size_t at = 0; at < codes.size(); ++at) {
      const std::size_t hash = hash_of(*codes[at]);
      std::size_t found = at;
      while (found < kept_.size() &&
             (hashes_[found] != hash || kept_[found].code() != *codes[at])) {
        ++found;
      }
      if (found == kept_.size()) {
        if (kept_.size() < Capacity) {
          kept_.emplace_back(*codes[at]);
          hashes_.push_back(hash);
        } else {
          found = kept_.size() - 1;
          kept_[found] = kernels::spectral::PreparedPattern(*codes[at]);
          hashes_[found] = hash;
        }
      }
      std::swap(kept_[at], kept_[found]);
      std::swap(hashes_[at], hashes_[found]);
    }
    return std::span(kept_).first(codes.size());
  }

 private:
  static std::size_t hash_of(const kernels::EncodedSignal& code) {
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(code.data()), code.size()));
  }

  std::vector<kernels::spectral::PreparedPattern> kept_;
  std::vector<std::size_t> hashes_;
};

// One block against `members`: in the fast form through the many-pattern comparison, the
// variants kept prepared on this thread; else three at a time.
std::vector<kernels::ComparisonStats> compare_members(kernels::KernelForm form,
                                                      const SpeedVariants& variants,
                                                      const BlockCodes& block,
                                                      const std::vector<VariantMember>& members) {
  if (form == kernels::KernelForm::Fast) {
    thread_local PreparedVariants prepared;
    std::vector<const kernels::EncodedSignal*> codes;
    codes.reserve(members.size());
    for (const VariantMember& member : members) {
      codes.push_back(&variants.codes[member.pattern][member.variant]);
    }
    std::vector<kernels::ComparisonStats> stats(members.size());
    const kernels::spectral::BlockCodes both{*block.live_code, *block.history_code};
    // No more at once than the thread keeps: a level of many members would otherwise prepare
    // them all together, on every comparison thread.
    for (std::size_t first = 0; first < codes.size(); first += PreparedVariants::Capacity) {
      const std::size_t count = std::min(PreparedVariants::Capacity, codes.size() - first);
      kernels::fast::compare_patterns_in_blocks(
          std::span(&both, 1), prepared.bring_forward(std::span(codes).subspan(first, count)),
          variants.coarse_patterns.agreement_table, std::span(stats).subspan(first, count));
    }
    return stats;
  }
  const VariantGroups packed =
      group_variants(variants, variants.coarse_patterns.agreement_table, members);
  std::vector<kernels::ComparisonStats> stats(members.size());
  for (std::size_t group = 0; group < packed.groups.size(); ++group) {
    const kernels::SlotStats slot_stats =
        compare_group(form, packed.groups[group], *block.history_code, *block.live_code);
    std::copy_n(slot_stats.begin(), packed.groups[group].count,
                stats.begin() + static_cast<std::ptrdiff_t>(group * kernels::PatternSlots));
  }
  return stats;
}

// What one block has been compared at so far, and per pattern the speeds that passed the last
// screen with the reach of their level: the next level's speeds lie within it.
class SpeedsCompared {
 public:
  explicit SpeedsCompared(const SpeedVariants& variants)
      : variants_(variants),
        steps_(step_count(variants)),
        coincidence_(variants.pattern_count, std::vector<int>(variants.speeds_percent.size(), -1)),
        passed_(variants.pattern_count),
        reach_(variants.pattern_count) {}

  void add(const VariantMember& member, const kernels::ComparisonStats& stats) {
    coincidence_[member.pattern][member.variant] = kernels::compute_coincidence(stats);
  }

  // The coarse speeds that passed the coarse screen.
  void screen(std::size_t pattern, const CoarseSpeeds& speeds) {
    for (long step = -steps_; step <= steps_; ++step) {
      if (is_coarse_step(step, speeds.stride, steps_) && passes(pattern, step, speeds)) {
        passed_[pattern].push_back(step);
      }
    }
    reach_[pattern] = static_cast<long>(speeds.stride) - 1;
  }

  // Of every pattern with a finer level `level` (past its finer levels: every speed), the speeds
  // of that level within reach of one that passed and not compared yet.
  std::vector<VariantMember> next_level(std::size_t level) const {
    std::vector<VariantMember> members;
    for (std::size_t pattern = 0; pattern < passed_.size(); ++pattern) {
      for (const long step : in_reach(pattern, stride_at(pattern, level))) {
        if (coincidence_[pattern][variant_at_step(step)] < 0) {
          members.push_back({pattern, variant_at_step(step)});
        }
      }
    }
    return members;
  }

  // Of every pattern, the speeds of level `level` within reach that passed its screen; none past
  // the finer levels.
  void screen_level(std::size_t level) {
    for (std::size_t pattern = 0; pattern < passed_.size(); ++pattern) {
      const std::vector<SearchLevel>& finer = variants_.coarse[pattern].finer;
      std::vector<long> passed;
      if (level < finer.size()) {
        for (const long step : in_reach(pattern, finer[level].stride)) {
          if (passes(pattern, step, finer[level])) {
            passed.push_back(step);
          }
        }
        reach_[pattern] = static_cast<long>(finer[level].stride) - 1;
      }
      passed_[pattern] = std::move(passed);
    }
  }

 private:
  std::size_t stride_at(std::size_t pattern, std::size_t level) const {
    const std::vector<SearchLevel>& finer = variants_.coarse[pattern].finer;
    return level < finer.size() ? finer[level].stride : 1;
  }

  bool passes(std::size_t pattern, long step, const SearchLevel& level) const {
    const int coincidence = coincidence_[pattern][variant_at_step(step)];
    return coincidence >= 0 && static_cast<unsigned>(coincidence) >= level.screen_coincidence;
  }

  // The steps of `stride`, ascending, within reach of a speed that passed.
  std::vector<long> in_reach(std::size_t pattern, std::size_t stride) const {
    std::vector<bool> wanted(static_cast<std::size_t>(2 * steps_ + 1));
    for (const long centre : passed_[pattern]) {
      for (long step = std::max(-steps_, centre - reach_[pattern]);
           step <= std::min(steps_, centre + reach_[pattern]); ++step) {
        wanted[static_cast<std::size_t>(step + steps_)] = is_coarse_step(step, stride, steps_);
      }
    }
    std::vector<long> steps;
    for (long step = -steps_; step <= steps_; ++step) {
      if (wanted[static_cast<std::size_t>(step + steps_)]) {
        steps.push_back(step);
      }
    }
    return steps;
  }

  const SpeedVariants& variants_;
  long steps_;
  std::vector<std::vector<int>> coincidence_;  // [pattern][variant], -1 where not compared
  std::vector<std::vector<long>> passed_;
  std::vector<long> reach_;
};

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
    const unsigned threshold =
        thresholds.empty() ? 0 : thresholds[thresholds.size() == 1 ? 0 : pattern];
    CoarseSpeeds& speeds = variants.coarse[pattern];
    static_cast<SearchLevel&>(speeds) = search_level(retained, RetainedFraction, threshold);
    for (const double fraction : FinerRetainedFractions) {
      const SearchLevel finer = search_level(retained, fraction, threshold);
      const std::size_t last = speeds.finer.empty() ? speeds.stride : speeds.finer.back().stride;
      if (finer.stride > 1 && finer.stride < last) {
        speeds.finer.push_back(finer);
      }
    }
    for (long step = -steps; step <= steps; ++step) {
      if (is_coarse_step(step, speeds.stride, steps)) {
        coarse_members.push_back({pattern, variant_at_step(step)});
      }
    }
  }
  std::vector<kernels::EncodedSignal> codes;
  codes.reserve(coarse_members.size());
  for (const VariantMember& member : coarse_members) {
    codes.push_back(variants.codes[member.pattern][member.variant]);
  }
  const bool kept =
      coarse_members.size() * kernels::spectral::PreparedPattern::memory_bytes() <= KeptCoarseBytes;
  variants.coarse_members = std::move(coarse_members);
  variants.coarse_patterns =
      prepare_patterns(agreement_table, std::move(codes),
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
  for (std::size_t block = 0; block < blocks.size(); ++block) {
    SpeedsCompared compared(variants);
    for (std::size_t index = 0; index < coarse.size(); ++index) {
      kept[block].consider(variants, coarse[index], stats[block * coarse.size() + index],
                           best[block]);
      compared.add(coarse[index], stats[block * coarse.size() + index]);
    }
    for (std::size_t pattern = 0; pattern < variants.pattern_count; ++pattern) {
      compared.screen(pattern, variants.coarse[pattern]);
    }
    // Level by level, every pattern's speeds of the next level near those that passed the last.
    for (std::size_t level = 0;; ++level) {
      const std::vector<VariantMember> members = compared.next_level(level);
      if (members.empty()) {
        break;
      }
      best[block].fine_stage = true;
      const std::vector<kernels::ComparisonStats> level_stats =
          compare_members(form, variants, blocks[block], members);
      for (std::size_t at = 0; at < members.size(); ++at) {
        kept[block].consider(variants, members[at], level_stats[at], best[block]);
        compared.add(members[at], level_stats[at]);
      }
      compared.screen_level(level);
    }
  }
}

}  // namespace block_stream
