#pragma once

#include <SDL_scancode.h>

#include <optional>

#include "host/us_keyboard.h"

namespace host {

// The PC key at a position of the host's keyboard (SDL scan codes are positions, as the PC's
// are); none for keys a PC keyboard of the time did not have.
std::optional<PcKey> pc_key_at(SDL_Scancode position);

}  // namespace host
