/*
 * Compares encoded blocks with prepared patterns and writes one row of statistics per block, in
 * pattern order. The fast form hands all blocks and patterns to a single call, working on spectral
 * data that prepare_patterns must have built. The other forms go block by block through
 * compare_group, which picks a kernel by the size of the group.
 */
#include "block_stream/block_statistics.h"

#include <algorithm>
#include <stdexcept>

#include "kernels/fast_comparison.h"

namespace block_stream {

namespace {

void run_kernel(kernels::ComparisonKernel kernel, const kernels::PatternCodes& codes,
                const kernels::AgreementTable& agreement_table,
                const kernels::EncodedSignal& history_code, const kernels::EncodedSignal& live_code,
                kernels::SlotStats& slot_stats) {
  // The kernel moves the live code into the history as it goes, so it works on copies.
  kernels::EncodedSignal history = history_code;
  kernels::EncodedSignal live = live_code;
  kernel({live, history, codes, agreement_table, slot_stats});
}

// One block against the patterns three at a time, through the slots' kernels.
void compare_in_groups(kernels::KernelForm form, const PreparedPatterns& patterns,
                       const BlockCodes& block, std::span<kernels::ComparisonStats> stats) {
  // Seven patterns make groups of 3, 3 and 1. Only group.count results are copied back, so unused
  // slots never reach stats.
  for (std::size_t first = 0; first < patterns.count(); first += kernels::PatternSlots) {
    PatternGroup group;
    group.agreement_table = patterns.agreement_table;
    group.count = std::min(kernels::PatternSlots, patterns.count() - first);
    std::copy_n(patterns.codes.begin() + static_cast<std::ptrdiff_t>(first), group.count,
                group.codes.begin());
    const kernels::SlotStats slot_stats =
        compare_group(form, group, *block.history_code, *block.live_code);
    std::copy_n(slot_stats.begin(), group.count,
                stats.begin() + static_cast<std::ptrdiff_t>(first));
  }
}

}  // namespace

kernels::SlotStats compare_group(kernels::KernelForm form, const PatternGroup& group,
                                 const kernels::EncodedSignal& history_code,
                                 const kernels::EncodedSignal& live_code) {
  kernels::SlotStats slot_stats{};
  // A null kernel means the form has none for this group size; the patterns then go one at a time
  // below.
  if (const kernels::ComparisonKernel kernel = kernels::comparison_kernel(form, group.count)) {
    run_kernel(kernel, group.codes, group.agreement_table, history_code, live_code, slot_stats);
    return slot_stats;
  }
  // Called without a test, so a form must have a kernel for a single pattern.
  const kernels::ComparisonKernel one_pattern = kernels::comparison_kernel(form, 1);
  for (std::size_t slot = 0; slot < group.count; ++slot) {
    kernels::PatternCodes single{};
    // The pattern sits in slot 0 whatever its place in the group, so its result is read from slot
    // 0 and stored back under its own slot.
    single[0] = group.codes[slot];
    kernels::SlotStats single_stats{};
    run_kernel(one_pattern, single, group.agreement_table, history_code, live_code, single_stats);
    slot_stats[slot] = single_stats[0];
  }
  return slot_stats;
}

PreparedPatterns prepare_patterns(const kernels::AgreementTable& agreement_table,
                                  std::vector<kernels::EncodedSignal> codes,
                                  kernels::KernelForm form, kernels::spectral::BlockOrder order) {
  PreparedPatterns patterns{agreement_table, std::move(codes), {}};
  if (form == kernels::KernelForm::Fast) {
    // Built from patterns.codes, since the parameter `codes` has been moved from. In the other
    // forms the spectral part stays empty.
    patterns.spectral = kernels::spectral::PackedPatterns(patterns.codes, order);
  }
  return patterns;
}

// `stats` needs blocks.size() * patterns.count() entries; with 5 patterns, block 2 has entries 10
// to 14.
void compare_blocks(kernels::KernelForm form, const PreparedPatterns& patterns,
                    std::span<const BlockCodes> blocks, std::span<kernels::ComparisonStats> stats) {
  const std::size_t count = patterns.count();
  if (form != kernels::KernelForm::Fast) {
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      compare_in_groups(form, patterns, blocks[block], stats.subspan(block * count, count));
    }
    return;
  }
  // Catches patterns prepared for another form, whose spectral part is empty, before the fast
  // comparison would use them.
  if (patterns.spectral.size() != count) {
    throw std::logic_error("patterns compared in the fast form were not prepared for it");
  }
  std::vector<kernels::spectral::BlockCodes> codes;
  codes.reserve(blocks.size());
  for (const BlockCodes& block : blocks) {
    // The live code comes first here, the reverse of the order in this namespace's own BlockCodes.
    codes.push_back({*block.live_code, *block.history_code});
  }
  kernels::fast::compare_patterns_in_blocks(codes, patterns.spectral, patterns.agreement_table,
                                            stats);
}

void compare_block(kernels::KernelForm form, const PreparedPatterns& patterns,
                   const kernels::EncodedSignal& history_code,
                   const kernels::EncodedSignal& live_code,
                   std::span<kernels::ComparisonStats> stats) {
  // A single block goes the same way as many, as a span of one.
  const BlockCodes block{&history_code, &live_code};
  compare_blocks(form, patterns, std::span(&block, 1), stats);
}

}  // namespace block_stream
