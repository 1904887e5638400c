#pragma once

#include "host/frontend_link.h"
#include "pc/font.h"

namespace host {

// Presents the machine in the terminal on standard input and output until the machine stops:
// its screen drawn (the graphics screen's text read back with `font`, which may be null), the keys
// typed sent to its keyboard, Ctrl+F12 (never passed on) and SIGTERM, SIGHUP, SIGINT or SIGQUIT
// powering it off. The terminal is put back as it was found on every way out. Returns 0, or 2 when
// standard input or output is not a terminal (after a message on stderr and powering the machine
// off).
int run_terminal_frontend(FrontendLink& link, const pc::Font8x16* font);

}  // namespace host
