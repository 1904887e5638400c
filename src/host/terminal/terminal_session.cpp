#include "host/terminal/terminal_session.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <string>

#include "pc/screen_snapshot.h"

namespace host {

namespace {

constexpr int InputDescriptor = STDIN_FILENO;
constexpr int OutputDescriptor = STDOUT_FILENO;

// Kitty flags popped before the alternate screen is left, attributes reset, autowrap back,
// cursor shown, main screen back.
constexpr std::string_view RestoreSequence = "\x1b[<u\x1b[0m\x1b[?7h\x1b[?25h\x1b[?1049l";

constexpr std::array<int, 4> StopSignals{SIGTERM, SIGHUP, SIGINT, SIGQUIT};
constexpr std::array<int, 4> CrashSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE};
constexpr int HandledSignalCount = static_cast<int>(StopSignals.size() + CrashSignals.size()) + 1;
constexpr int WritePollTimeoutMs = 100;
constexpr std::size_t WakeDrainChunk = 64;

std::string enter_sequence(int kitty_flags) {
  std::string out = "\x1b[?1049h";                      // alternate screen
  out += "\x1b[>" + std::to_string(kitty_flags) + 'u';  // push kitty flags (per screen)
  out += "\x1b[?u";    // ask which flags were granted; the input parser reads the answer
  out += "\x1b[?7l";   // no autowrap, so that writing the last column never scrolls
  out += "\x1b[?25l";  // cursor hidden until a frame places it
  return out;
}

struct SavedAction {
  int signal = 0;
  struct sigaction action {};
  bool replaced = false;
};

// Everything the signal handlers touch: plain data and lock-free atomics only.
struct HeldTerminal {
  termios found{};
  int wake_read = -1;
  int wake_write = -1;
  std::array<SavedAction, HandledSignalCount> previous{};
  std::atomic<bool> in_use{false};
  std::atomic<bool> needs_restore{false};
  std::atomic<bool> stop_requested{false};
  std::atomic<int> stop_signal{0};
  std::atomic<bool> resized{false};
};

// One per process, since a signal handler can reach nothing else.
HeldTerminal held_terminal;

// Async-signal-safe: write, poll and tcsetattr only.
void write_all(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(OutputDescriptor, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
    } else if (written < 0 && errno == EAGAIN) {
      pollfd writable{OutputDescriptor, POLLOUT, 0};
      ::poll(&writable, 1, WritePollTimeoutMs);
    } else if (written < 0 && errno == EINTR) {
      continue;
    } else {
      return;  // the terminal is gone; nothing more can be shown
    }
  }
}

void restore_terminal() {
  if (!held_terminal.needs_restore.exchange(false)) {
    return;
  }
  write_all(RestoreSequence);
  ::tcsetattr(InputDescriptor, TCSANOW, &held_terminal.found);
}

// Puts back what handled `signal` before the session and raises it again, so that it ends the
// process the way it would have (or reaches a sanitizer's handler).
void raise_as_before(int signal) {
  for (const SavedAction& saved : held_terminal.previous) {
    if (saved.signal == signal && saved.replaced) {
      ::sigaction(signal, &saved.action, nullptr);
    }
  }
  ::raise(signal);
}

void wake_front_end() {
  const char byte = 0;
  [[maybe_unused]] const ssize_t ignored = ::write(held_terminal.wake_write, &byte, 1);
}

void on_stop_signal(int signal) {
  const int saved_errno = errno;
  int none = 0;
  held_terminal.stop_signal.compare_exchange_strong(none, signal);
  if (held_terminal.stop_requested.exchange(true)) {
    // Asked twice: the machine has not stopped in time, so leave at once.
    restore_terminal();
    raise_as_before(signal);
  }
  wake_front_end();
  errno = saved_errno;
}

void on_resize(int /*signal*/) {
  const int saved_errno = errno;
  held_terminal.resized = true;
  wake_front_end();
  errno = saved_errno;
}

void on_crash(int signal) {
  restore_terminal();
  raise_as_before(signal);
}

void install_handler(SavedAction& saved, int signal, void (*handler)(int)) {
  saved.signal = signal;
  ::sigaction(signal, nullptr, &saved.action);
  if (saved.action.sa_handler == SIG_IGN && (saved.action.sa_flags & SA_SIGINFO) == 0) {
    return;  // whoever started us wants this signal ignored (nohup, for one)
  }
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  saved.replaced = ::sigaction(signal, &action, nullptr) == 0;
}

void install_handlers() {
  std::size_t next = 0;
  for (const int signal : StopSignals) {
    install_handler(held_terminal.previous[next++], signal, on_stop_signal);
  }
  for (const int signal : CrashSignals) {
    install_handler(held_terminal.previous[next++], signal, on_crash);
  }
  install_handler(held_terminal.previous[next], SIGWINCH, on_resize);
}

void remove_handlers() {
  for (SavedAction& saved : held_terminal.previous) {
    if (saved.replaced) {
      ::sigaction(saved.signal, &saved.action, nullptr);
    }
    saved = SavedAction{};
  }
}

termios raw_mode(termios mode) {
  mode.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                         IXON | IXOFF);
  mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
  // No ISIG: Ctrl+C, Ctrl+Z and Ctrl+\ are the program's own keys.
  mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
  mode.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB);
  mode.c_cflag |= CS8;
  mode.c_cc[VMIN] = 1;
  mode.c_cc[VTIME] = 0;
  return mode;
}

void close_wake_pipe() {
  for (int* descriptor : {&held_terminal.wake_read, &held_terminal.wake_write}) {
    if (*descriptor >= 0) {
      ::close(*descriptor);
      *descriptor = -1;
    }
  }
}

}  // namespace

common::Result<std::unique_ptr<TerminalSession>> TerminalSession::create(int kitty_flags) {
  using Created = common::Result<std::unique_ptr<TerminalSession>>;
  if (!::isatty(InputDescriptor) || !::isatty(OutputDescriptor)) {
    return Created::failure("the terminal front end needs a terminal on standard input and output");
  }
  if (held_terminal.in_use.exchange(true)) {
    return Created::failure("the terminal is already held by another front end");
  }
  // From here on the session's destructor undoes whatever has been done when a step fails.
  std::unique_ptr<TerminalSession> session(new TerminalSession());
  if (::tcgetattr(InputDescriptor, &held_terminal.found) != 0) {
    return Created::failure("cannot read the terminal's settings");
  }
  std::array<int, 2> wake{};
  if (::pipe2(wake.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
    return Created::failure("cannot make a pipe for signals");
  }
  held_terminal.wake_read = wake[0];
  held_terminal.wake_write = wake[1];
  held_terminal.stop_requested = false;
  held_terminal.stop_signal = 0;
  held_terminal.resized = false;
  install_handlers();

  const termios raw = raw_mode(held_terminal.found);
  if (::tcsetattr(InputDescriptor, TCSANOW, &raw) != 0) {
    return Created::failure("cannot put the terminal in raw mode");
  }
  held_terminal.needs_restore = true;
  write_all(enter_sequence(kitty_flags));
  return session;
}

TerminalSession::~TerminalSession() {
  restore_terminal();
  remove_handlers();
  close_wake_pipe();
  held_terminal.in_use = false;
}

int TerminalSession::input_descriptor() const {
  return InputDescriptor;
}

int TerminalSession::signal_descriptor() const {
  return held_terminal.wake_read;
}

SignalNews TerminalSession::take_signal_news() {
  std::array<char, WakeDrainChunk> drained{};
  while (::read(held_terminal.wake_read, drained.data(), drained.size()) > 0) {
  }
  return SignalNews{.resized = held_terminal.resized.exchange(false),
                    .stop = held_terminal.stop_requested.load(),
                    .stop_signal = held_terminal.stop_signal.load()};
}

TerminalSize TerminalSession::size() const {
  winsize window{};
  if (::ioctl(OutputDescriptor, TIOCGWINSZ, &window) != 0 || window.ws_col == 0 ||
      window.ws_row == 0) {
    return TerminalSize{pc::TextColumns, pc::TextRows};  // unknown: assume it fits
  }
  return TerminalSize{window.ws_col, window.ws_row};
}

void TerminalSession::write(std::string_view bytes) const {
  write_all(bytes);
}

}  // namespace host
