#include "live/capture_pipeline.h"

#include "audio/transfer_engine.h"
#include "kernels/block_encoding.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace live {

void comparison_block_handler() {
  audio::card_interrupt_prologue();
  state::AppState& app = state::app();
  // The card fills the first half first, then the halves alternate.
  state::PatternSamples& half = app.buffers.sample_buffers[app.flags.block_counter % 2];
  const bool loop_busy = app.comparison.comparison_busy == 1;
  (loop_busy ? app.comparison.held_block : state::last_block_copy()) = half;
  kernels::encode_block(half, loop_busy ? app.comparison.held_code : app.kernel.live_code);
  app.comparison.block_held = loop_busy ? 1 : 0;
  app.flags.block_counter = static_cast<std::uint8_t>(app.flags.block_counter + 1);
  app.flags.block_ready = 1;
}

void take_held_block() {
  state::AppState& app = state::app();
  pc::cli();  // the handler may hold back the next block meanwhile
  if (app.comparison.block_held == 1) {
    state::last_block_copy() = app.comparison.held_block;
    app.kernel.live_code = app.comparison.held_code;
    app.comparison.block_held = 0;
  }
  pc::sti();
}

}  // namespace live
