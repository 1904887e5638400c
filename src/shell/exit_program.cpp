/*
 * Writes the saved mixer registers back, then restores the card's interrupt vector with interrupts
 * off, so that none is taken while the vector changes, and terminates.
 */
#include "shell/exit_program.h"

#include "audio/dsp_access.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace shell {

void exit_program() {
  const state::AppState& app = state::app();
  for (std::size_t i = 0; i < app.startup.saved_mixer_regs.size(); ++i) {
    audio::mixer_write(static_cast<std::uint8_t>(state::FirstSavedMixerRegister + i),
                       app.startup.saved_mixer_regs[i]);
  }
  pc::cli();
  pc::dos::set_vector(app.card.irq_vector, app.startup.saved_card_vector);
  pc::sti();
  pc::dos::terminate(1);
}

}  // namespace shell
