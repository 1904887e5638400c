#pragma once

#include <functional>

namespace host {

// Xlib tells of an X display that went away (its server ended, the connection broke) by calling
// a handler that must not return, and its own ends the process at once with status 1 while the PC
// still runs. This watch replaces it: the loss is marked and the thread that met it, which can
// never use the display again, sleeps for good, so that another thread can power the PC off and
// end the run in order. Protocol errors after the loss (requests still under way) are passed
// over; before it they go to Xlib's own handler. A thread asleep in Xlib holds its locks, and the
// exit handlers of the libraries under SDL (Mesa's) would wait for them: after a loss the process
// ends with std::_Exit.

// Installs the watch, once for the process as Xlib's handlers are the process's; before SDL's
// video starts, so that SDL passes protocol errors on to it.
void watch_for_display_loss();

bool display_lost();

// Waits until the display is lost or `done` holds, checked again at every wake_display_watch().
void wait_until_display_lost_or(const std::function<bool()>& done);
void wake_display_watch();

}  // namespace host
