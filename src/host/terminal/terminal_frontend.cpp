#include "host/terminal/terminal_frontend.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>
#include <stop_token>
#include <thread>
#include <vector>

#include "host/terminal/held_keys.h"
#include "host/terminal/screen_renderer.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_session.h"
#include "host/warnings.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int NoTerminal = 2;
constexpr int SignalExitBase = 128;  // a shell's status for a process a signal ended
// ESC 7 and ESC 8 (octal escapes, since a hexadecimal one would take the digit in).
constexpr std::string_view SaveCursor = "\0337";
constexpr std::string_view RestoreCursor = "\0338";
// How long an ESC waits for the rest of a sequence before it counts as the Esc key; terminals
// send a sequence in one write, so only a slow link splits it.
constexpr std::chrono::milliseconds EscTimeout{50};
// How often the presenter looks at the screen when no watcher could be started.
constexpr std::chrono::milliseconds LookStep{250};
constexpr std::size_t ReadChunk = 4096;

bool too_small(TerminalSize size) {
  return size.columns < pc::TextColumns || size.rows < pc::TextRows;
}

// Makes a descriptor readable whenever the machine's screen changes or the machine stops, so
// that the front end sleeps in one poll until there is something to draw or to read.
class ScreenWatcher {
 public:
  explicit ScreenWatcher(FrontendLink& link) : link_(link) {
    if (::pipe2(pipe_.data(), O_NONBLOCK | O_CLOEXEC) != 0) {
      pipe_ = {-1, -1};  // no watcher: the presenter falls back to looking now and then
      return;
    }
    thread_ = std::jthread([this](const std::stop_token& stop) { watch(stop); });
  }
  ~ScreenWatcher() {
    if (thread_.joinable()) {
      thread_.request_stop();
      thread_.join();
    }
    for (const int descriptor : pipe_) {
      if (descriptor >= 0) {
        ::close(descriptor);
      }
    }
  }
  ScreenWatcher(const ScreenWatcher&) = delete;
  ScreenWatcher& operator=(const ScreenWatcher&) = delete;

  int descriptor() const { return pipe_[0]; }
  void take_news() const {
    std::array<char, 64> drained{};
    while (::read(pipe_[0], drained.data(), drained.size()) > 0) {
    }
  }

 private:
  void watch(const std::stop_token& stop) {
    // No generation yet: the first look always wakes the presenter once, so that a change made
    // between the presenter's first frame and this thread's start is not missed.
    std::optional<std::uint64_t> seen;
    while (!stop.stop_requested()) {
      if (seen) {
        link_.wait_for_change(*seen, stop);
      }
      const std::uint64_t now = link_.screen().generation;
      const bool stopped = link_.machine_stopped();
      if (now != seen || stopped) {
        seen = now;
        const char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::write(pipe_[1], &byte, 1);
      }
      if (stopped) {
        return;
      }
    }
  }

  FrontendLink& link_;
  std::array<int, 2> pipe_{-1, -1};
  std::jthread thread_;
};

class Presenter {
 public:
  Presenter(FrontendLink& link, TerminalSession& session, const pc::Font8x16* font,
            const Warnings& warnings)
      : link_(link),
        session_(session),
        warnings_(warnings),
        renderer_(font),
        size_(session.size()),
        watcher_(link) {}

  // Until the machine stops (its last screen drawn), or a stop signal or a lost terminal
  // (the machine powered off).
  void run();
  // The front end powered the machine off (Ctrl+F12, a signal, a lost terminal).
  bool powered_off() const { return powered_off_; }
  int stop_signal() const { return stop_signal_; }

 private:
  void show(const pc::ScreenSnapshot& screen);
  void show_warnings();
  void power_off() {
    powered_off_ = true;
    link_.power_off();
  }
  // False when the front end must stop.
  bool wait_for_input();
  bool read_input();
  void deliver(const KeyboardInput& keys);
  void send(const std::vector<std::uint8_t>& codes) {
    for (const std::uint8_t code : codes) {
      link_.send_scan_code(code);
    }
  }
  // The rows the screen may take: those below the PC's 25 that warnings need are left to them.
  int picture_rows() const {
    const auto warned = static_cast<int>(warnings_.count());
    return std::max(pc::TextRows, size_.rows - warned);
  }

  FrontendLink& link_;
  TerminalSession& session_;
  const Warnings& warnings_;
  std::size_t warnings_shown_ = 0;
  bool powered_off_ = false;
  int stop_signal_ = 0;
  TerminalInput input_;
  HeldKeys held_keys_;
  ScreenRenderer renderer_;
  TerminalSize size_;
  std::optional<std::uint64_t> drawn_generation_;  // empty: the terminal shows something else
  bool message_shown_ = false;
  Clock::time_point last_input_at_;
  ScreenWatcher watcher_;
};

void Presenter::run() {
  while (true) {
    // Read before the screen, so that the screen drawn last is the one the machine ended with.
    const bool stopped = link_.machine_stopped();
    show(link_.screen());
    if (stopped || !wait_for_input()) {
      return;
    }
  }
}

void Presenter::show(const pc::ScreenSnapshot& screen) {
  if (too_small(size_)) {
    if (!message_shown_) {
      session_.write(draw_size_message(size_.columns, size_.rows));
      message_shown_ = true;
      drawn_generation_.reset();
    }
    return;
  }
  if (drawn_generation_ != screen.generation) {
    if (!drawn_generation_) {
      renderer_.invalidate();
    }
    const bool repaint = !drawn_generation_;
    session_.write(renderer_.draw(screen, picture_rows()));
    drawn_generation_ = screen.generation;
    message_shown_ = false;
    if (repaint) {
      warnings_shown_ = 0;
    }
  }
  show_warnings();
}

void Presenter::show_warnings() {
  const std::vector<std::string> lines = warnings_.lines();
  if (lines.size() == warnings_shown_) {
    return;
  }
  warnings_shown_ = lines.size();
  std::string out(SaveCursor);  // the PC's cursor and colours are put back afterwards
  if (size_.rows > pc::TextRows) {
    // Below the PC's screen, cut to the terminal's width; the newest where there is no room.
    const auto width = static_cast<std::size_t>(std::max(1, size_.columns));
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
      for (std::size_t at = 0; at < line.size(); at += width) {
        rows.push_back(line.substr(at, width));
      }
    }
    const auto room = static_cast<std::size_t>(size_.rows - pc::TextRows);
    const std::size_t first = rows.size() > room ? rows.size() - room : 0;
    for (std::size_t i = first; i < rows.size(); ++i) {
      out += "\x1b[" + std::to_string(pc::TextRows + 1 + (i - first)) + ";1H\x1b[0m\x1b[2K";
      out += "\x1b[33m" + rows[i];
    }
  } else {
    out += "\x1b]2;" + lines.back() + "\x07";  // no room beside the screen: the window's title
  }
  out += RestoreCursor;
  session_.write(out);
}

bool Presenter::wait_for_input() {
  // Asleep until a key, a signal or a change of the screen; a held-back Esc sets a deadline.
  std::optional<std::chrono::milliseconds> timeout;
  if (watcher_.descriptor() < 0) {
    timeout = LookStep;
  }
  if (input_.has_pending()) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_input_at_);
    timeout = std::max(std::chrono::milliseconds{0},
                       std::min(timeout.value_or(EscTimeout), EscTimeout - waited));
  }
  constexpr std::size_t Keys = 0;
  constexpr std::size_t Signals = 1;
  constexpr std::size_t Screen = 2;
  std::array<pollfd, 3> watched{};
  watched[Keys] = {session_.input_descriptor(), POLLIN, 0};
  watched[Signals] = {session_.signal_descriptor(), POLLIN, 0};
  watched[Screen] = {watcher_.descriptor(), POLLIN, 0};
  const int ready =
      ::poll(watched.data(), watched.size(), timeout ? static_cast<int>(timeout->count()) : -1);
  if (ready > 0 && watched[Screen].revents != 0) {
    watcher_.take_news();
  }
  if (ready < 0 && errno != EINTR) {
    power_off();
    return false;
  }

  if (ready > 0 && watched[Signals].revents != 0) {
    const SignalNews news = session_.take_signal_news();
    if (news.stop) {
      stop_signal_ = news.stop_signal;
      power_off();
      return false;
    }
    if (news.resized) {
      size_ = session_.size();
      drawn_generation_.reset();
      message_shown_ = false;
      if (too_small(size_)) {
        send(held_keys_.release_all());  // else they would stay down while nobody sees the PC
      }
    }
  }
  if (ready > 0 && watched[Keys].revents != 0) {
    return read_input();
  }
  if (input_.has_pending() && Clock::now() - last_input_at_ >= EscTimeout) {
    deliver(input_.timeout_passed());
  }
  return true;
}

bool Presenter::read_input() {
  std::array<char, ReadChunk> bytes{};
  const ssize_t count = ::read(session_.input_descriptor(), bytes.data(), bytes.size());
  if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
    return true;
  }
  if (count <= 0) {
    power_off();  // the terminal is gone: nobody is left to type or to see
    return false;
  }
  last_input_at_ = Clock::now();
  deliver(input_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count))));
  return true;
}

void Presenter::deliver(const KeyboardInput& keys) {
  // Behind the size message the program would act on keys that nobody sees it take; only
  // Ctrl+F12, which the message names, acts then.
  if (!too_small(size_)) {
    send(held_keys_.pass(keys.scan_codes));
  }
  if (keys.power_off) {
    power_off();
  }
}

void wait_until_stopped(FrontendLink& link) {
  while (!link.machine_stopped()) {
    link.wait_for_change(link.screen().generation, {});
  }
}

}  // namespace

int run_terminal_frontend(FrontendLink& link, const pc::Font8x16* font, const Warnings& warnings) {
  common::Result<std::unique_ptr<TerminalSession>> session =
      TerminalSession::create(TerminalInput::RequestedKittyFlags);
  if (!session) {
    std::cerr << "quorvel: " << session.error() << "\n";
    link.power_off();
    wait_until_stopped(link);
    return NoTerminal;
  }
  bool powered_off = true;
  int stop_signal = 0;
  try {
    Presenter presenter(link, **session, font, warnings);
    presenter.run();
    powered_off = presenter.powered_off();
    stop_signal = presenter.stop_signal();
  } catch (...) {
    link.power_off();
    throw;
  }
  session->reset();  // the terminal is put back before waiting for the machine
  wait_until_stopped(link);
  if (!powered_off) {
    // The program ended by itself: its last screen stays to be read, as on the PC.
    const std::string last = draw_as_lines(link.screen());
    [[maybe_unused]] const ssize_t ignored = ::write(STDOUT_FILENO, last.data(), last.size());
  }
  return stop_signal != 0 ? SignalExitBase + stop_signal : 0;
}

}  // namespace host
