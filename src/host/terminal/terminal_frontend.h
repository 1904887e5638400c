#pragma once

#include "host/frontend_link.h"
#include "host/warnings.h"
#include "pc/font.h"

namespace host {

// Presents the machine in the terminal on standard input and output until the machine stops:
// its screen drawn (the graphics screen's text read back with `font`, which may be null), the keys
// typed sent to its keyboard, Ctrl+F12 (never passed on) and SIGTERM, SIGHUP, SIGINT or SIGQUIT
// powering it off. The terminal is put back as it was found on every way out; when the program
// ended by itself its last screen is then written as text, so that it stays readable. `warnings`
// are shown below the PC's screen while it runs (in the window title when the terminal has no
// room). Returns 0; 128 + N when signal N powered the machine off; 2 when standard input or
// output is not a terminal (after a message on stderr and powering the machine off).
int run_terminal_frontend(FrontendLink& link, const pc::Font8x16* font, const Warnings& warnings);

}  // namespace host
