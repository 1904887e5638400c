#include "shell/voice_prompt.h"

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "audio/mixer_settings.h"
#include "audio/transfer_engine.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"

namespace shell {

namespace {

constexpr std::uint16_t FirstDelayTicks = 36;  // about 2 s
constexpr std::uint16_t PauseTicks = 72;       // about 4 s

std::uint16_t tick_count_low() {
  return static_cast<std::uint16_t>(pc::bios::tick_count());
}

// Waits until the tick count's low 16 bits reach `target`; true when a key came first.
// "Reached" rather than "equal": a host that stalls past a tick must not wait a whole hour for
// the count to come round again.
bool key_before_tick(std::uint16_t target) {
  for (;;) {
    if (pc::dos::input_status()) {
      return true;
    }
    if (static_cast<std::int16_t>(tick_count_low() - target) >= 0) {
      return false;
    }
  }
}

bool key_before_ticks_pass(std::uint16_t ticks) {
  return key_before_tick(static_cast<std::uint16_t>(tick_count_low() + ticks));
}

// Plays the prompt once; true when a key came before it ended. A key does not stop the
// playback: the menu's DSP reset does.
bool key_during_prompt() {
  audio::play_prompt();
  while (state::app().flags.transfer_done == 0) {
    if (pc::dos::input_status()) {
      return true;
    }
  }
  return false;
}

}  // namespace

void voice_prompt_loop() {
  audio::apply_mixer_settings();
  audio::mixer_write(audio::MixerOutputSwitches,
                     audio::NoInputsToOutput);  // only the prompt reaches the output

  if (!key_before_ticks_pass(FirstDelayTicks)) {
    while (!key_during_prompt() && !key_before_ticks_pass(PauseTicks)) {
    }
  }
  pc::dos::flush_keyboard();  // the key that ended the prompt is not for the menu
  state::menu_restart_with_mode();
}

}  // namespace shell
