#pragma once

#include "host/frontend_link.h"
#include "host/warnings.h"
#include "pc/font.h"

namespace host {

// Presents the machine in an SDL window until the machine stops: its screen drawn with `font`,
// scaled by whole factors with the PC monitor's shape (in a window too small for that, shrunk by
// area average, with the shape kept), blinking and with its cursor as the VGA does; the keys
// pressed and released sent to its keyboard as set-1 codes. The close button and Ctrl+F12 power
// the machine off; F12 saves the picture as a PNG in the current directory. Neither F12 reaches
// the program. The newest of `warnings` is shown in the window's title, never on the PC's
// screen. The window runs on a thread of its own. Returns 0; 2 when no window can be opened, 3
// when the X display went away under the window (display_loss.h: the process must then end with
// std::_Exit), each after a message on stderr and powering the machine off.
int run_window_frontend(FrontendLink& link, const pc::Font8x16& font, const Warnings& warnings);

// Whether a window can be opened here: a display is named and SDL's video reaches it.
bool display_reachable();

}  // namespace host
