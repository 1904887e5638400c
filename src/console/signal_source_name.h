#pragma once

#include "state/app_state.h"

namespace console {

// The input as the comparison screen and the signal monitor show it: ten characters and '$'.
const char* signal_source_name(state::SignalSource source);

}  // namespace console
