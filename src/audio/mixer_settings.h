#pragma once

#include <cstdint>

#include "state/app_state.h"

namespace audio {

// The switch value that routes the source to the ADC and to the output.
std::uint8_t source_switch_value(state::SignalSource signal_source);
// Routes signal_source and sets volume on the card's mixer, from its power-on state.
void apply_mixer_settings();

}  // namespace audio
