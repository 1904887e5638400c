#include "host/window/display_loss.h"

#include <X11/Xlib.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

namespace host {

namespace {

struct LossState {
  std::mutex mutex;
  std::condition_variable changed;
  bool lost = false;
  XErrorHandler xlib_error_handler = nullptr;  // Xlib's own, for errors while the display lives
};

// Reached from Xlib's handlers, which are plain functions: the process's one state.
LossState& loss_state() {
  static LossState state;
  return state;
}

[[noreturn]] int on_display_lost(Display* /*display*/) {
  LossState& state = loss_state();
  {
    const std::lock_guard lock(state.mutex);
    state.lost = true;
  }
  state.changed.notify_all();
  while (true) {
    pause();
  }
}

int on_protocol_error(Display* display, XErrorEvent* error) {
  LossState& state = loss_state();
  XErrorHandler xlib_handler = nullptr;
  {
    const std::lock_guard lock(state.mutex);
    if (state.lost) {
      return 0;
    }
    xlib_handler = state.xlib_error_handler;
  }
  return xlib_handler(display, error);
}

}  // namespace

void watch_for_display_loss() {
  static std::once_flag installed;
  std::call_once(installed, [] {
    loss_state().xlib_error_handler = XSetErrorHandler(on_protocol_error);
    XSetIOErrorHandler(on_display_lost);
  });
}

bool display_lost() {
  LossState& state = loss_state();
  const std::lock_guard lock(state.mutex);
  return state.lost;
}

void wait_until_display_lost_or(const std::function<bool()>& done) {
  LossState& state = loss_state();
  std::unique_lock lock(state.mutex);
  state.changed.wait(lock, [&] { return state.lost || done(); });
}

void wake_display_watch() {
  LossState& state = loss_state();
  {
    // Taken once, so that a waiter sees what changed either before it sleeps or when woken.
    const std::lock_guard lock(state.mutex);
  }
  state.changed.notify_all();
}

}  // namespace host
