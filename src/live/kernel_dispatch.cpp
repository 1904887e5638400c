/*
 * Picks a comparison kernel by processor and pattern count and runs it once on AppState's buffers,
 * so a caller fills the codes and the agreement table first.
 */
#include "live/kernel_dispatch.h"

#include "kernels/kernel_selection.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace live {

namespace {

// The safe point pairs a function with a context pointer; this one needs no context.
void poll_interrupts(void*) {
  pc::poll_interrupts();
}

}  // namespace

void compare_block(std::size_t pattern_count) {
  state::AppState& app = state::app();
  const kernels::KernelForm form =
      app.startup.has_mmx == 1 ? kernels::KernelForm::Fast : kernels::KernelForm::Plain;
  kernels::comparison_kernel(form, pattern_count)(
      kernels::ComparisonData{app.kernel.live_code, app.kernel.history_code,
                              app.kernel.pattern_codes, app.kernel.agreement_table,
                              app.kernel.slot_stats, kernels::SafePoint{poll_interrupts, nullptr}});
}

}  // namespace live
