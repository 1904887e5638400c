#pragma once

#include <memory>
#include <string_view>

#include "common/result.h"

namespace host {

struct TerminalSize {
  int columns = 0;
  int rows = 0;
};

// What the signals that came since the last look ask of the front end.
struct SignalNews {
  bool resized = false;
  bool stop = false;    // SIGTERM, SIGHUP, SIGINT or SIGQUIT
  int stop_signal = 0;  // which of them came first
};

// The terminal as the front end holds it: raw input (no echo, no line editing, no signal keys,
// no flow control), the alternate screen, kitty keyboard flags pushed. It is put back as it was
// found on every way out: destruction, a second termination signal, or a crash signal (which is
// then raised again). One session at a time, since signal handlers can reach only globals.
class TerminalSession {
 public:
  static common::Result<std::unique_ptr<TerminalSession>> create(int kitty_flags);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  int input_descriptor() const;
  // Becomes readable when a signal has come; `take_signal_news` empties it.
  int signal_descriptor() const;
  SignalNews take_signal_news();
  TerminalSize size() const;
  void write(std::string_view bytes) const;

 private:
  TerminalSession() = default;
};

}  // namespace host
