#include "state/foreground_reentry.h"

#include "pc/services.h"

namespace state {

void menu_restart_with_mode() {
  pc::cli();
  throw ForegroundReentry{ForegroundReentry::Entry::RestartWithMode};
}

void menu_restart() {
  // Interrupts stay off until the foreground is back at the top.
  pc::cli();
  throw ForegroundReentry{ForegroundReentry::Entry::Restart};
}

void menu_resume() {
  throw ForegroundReentry{ForegroundReentry::Entry::Resume};
}

}  // namespace state
