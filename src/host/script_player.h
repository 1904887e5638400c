#pragma once

#include <atomic>
#include <memory>

#include "host/key_script.h"
#include "pc/font.h"
#include "pc/machine.h"

namespace host {

// Puts a key script on the machine's clock: keys go to the keyboard, dumps are written from
// the machine thread. With `power_off_at_end`, the machine is switched off after the last step.
// `font` (may be null) reads the text of a graphics screen back for its dumps. The flag
// returned turns true when a dump could not be written (it has said why on stderr).
std::shared_ptr<const std::atomic<bool>> schedule_key_script(
    pc::Machine& machine, const KeyScript& script, bool power_off_at_end,
    std::shared_ptr<const pc::Font8x16> font = nullptr);

// Writes the machine's screen: the text screen as text; the graphics screen as a PNG with its
// text rows beside it (see graphics_dump_paths), each as src/host/output_file.h writes a file.
// False (with a message on stderr) when it cannot.
bool write_screen_dump(const pc::ScreenSnapshot& screen, const std::string& path,
                       const pc::Font8x16* font = nullptr);

}  // namespace host
