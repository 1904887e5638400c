#include "block_stream/block_statistics.h"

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

}  // namespace

kernels::SlotStats compare_block(kernels::KernelForm form, const PreparedPatterns& patterns,
                                 const kernels::EncodedSignal& history_code,
                                 const kernels::EncodedSignal& live_code) {
  kernels::SlotStats slot_stats{};
  if (const kernels::ComparisonKernel kernel = kernels::comparison_kernel(form, patterns.count)) {
    run_kernel(kernel, patterns.codes, patterns.agreement_table, history_code, live_code,
               slot_stats);
    return slot_stats;
  }
  const kernels::ComparisonKernel one_pattern = kernels::comparison_kernel(form, 1);
  for (std::size_t slot = 0; slot < patterns.count; ++slot) {
    kernels::PatternCodes single{};
    single[0] = patterns.codes[slot];
    kernels::SlotStats single_stats{};
    run_kernel(one_pattern, single, patterns.agreement_table, history_code, live_code,
               single_stats);
    slot_stats[slot] = single_stats[0];
  }
  return slot_stats;
}

}  // namespace block_stream
