#pragma once

#include "host/key_script.h"
#include "pc/machine.h"

namespace host {

// Puts a key script on the machine's clock: keys go to the keyboard, dumps are written from
// the machine thread. With `power_off_at_end`, the machine is switched off after the last step.
void schedule_key_script(pc::Machine& machine, const KeyScript& script, bool power_off_at_end);

// Writes the machine's screen as text; false (with a message on stderr) when it cannot.
bool write_screen_dump(const pc::ScreenSnapshot& screen, const std::string& path);

}  // namespace host
