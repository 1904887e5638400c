#include "host/terminal/terminal_frontend.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <iostream>
#include <optional>

#include "host/terminal/screen_renderer.h"
#include "host/terminal/terminal_input.h"
#include "host/terminal/terminal_session.h"

namespace host {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int NoTerminal = 2;
// How long an ESC waits for the rest of a sequence before it counts as the Esc key; terminals
// send a sequence in one write, so only a slow link splits it.
constexpr std::chrono::milliseconds EscTimeout{50};
// How often the screen is looked at for changes while no key comes.
constexpr std::chrono::milliseconds FrameInterval{16};
constexpr std::chrono::milliseconds StopWaitStep{100};
constexpr std::size_t ReadChunk = 4096;

bool too_small(TerminalSize size) {
  return size.columns < pc::TextColumns || size.rows < pc::TextRows;
}

class Presenter {
 public:
  Presenter(FrontendLink& link, TerminalSession& session, const pc::Font8x16* font)
      : link_(link), session_(session), renderer_(font), size_(session.size()) {}

  // Until the machine stops (its last screen drawn), or a stop signal or a lost terminal
  // (the machine powered off).
  void run();

 private:
  void show(const pc::ScreenSnapshot& screen);
  // False when the front end must stop.
  bool wait_for_input();
  bool read_input();
  void deliver(const KeyboardInput& keys);

  FrontendLink& link_;
  TerminalSession& session_;
  TerminalInput input_;
  ScreenRenderer renderer_;
  TerminalSize size_;
  std::optional<std::uint64_t> drawn_generation_;  // empty: the terminal shows something else
  bool message_shown_ = false;
  Clock::time_point last_input_at_;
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
    session_.write(renderer_.draw(screen, size_.rows));
    drawn_generation_ = screen.generation;
    message_shown_ = false;
  }
}

bool Presenter::wait_for_input() {
  std::chrono::milliseconds timeout = FrameInterval;
  if (input_.has_pending()) {
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - last_input_at_);
    timeout = std::max(std::chrono::milliseconds{0}, std::min(timeout, EscTimeout - waited));
  }
  constexpr std::size_t Keys = 0;
  constexpr std::size_t Signals = 1;
  std::array<pollfd, 2> watched{};
  watched[Keys] = {session_.input_descriptor(), POLLIN, 0};
  watched[Signals] = {session_.signal_descriptor(), POLLIN, 0};
  const int ready = ::poll(watched.data(), watched.size(), static_cast<int>(timeout.count()));
  if (ready < 0 && errno != EINTR) {
    link_.power_off();
    return false;
  }

  if (ready > 0 && watched[Signals].revents != 0) {
    const SignalNews news = session_.take_signal_news();
    if (news.stop) {
      link_.power_off();
      return false;
    }
    if (news.resized) {
      size_ = session_.size();
      drawn_generation_.reset();
      message_shown_ = false;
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
    link_.power_off();  // the terminal is gone: nobody is left to type or to see
    return false;
  }
  last_input_at_ = Clock::now();
  deliver(input_.feed(std::string_view(bytes.data(), static_cast<std::size_t>(count))));
  return true;
}

void Presenter::deliver(const KeyboardInput& keys) {
  for (const std::uint8_t code : keys.scan_codes) {
    link_.send_scan_code(code);
  }
  if (keys.power_off) {
    link_.power_off();
  }
}

void wait_until_stopped(FrontendLink& link) {
  while (!link.machine_stopped()) {
    link.wait_for_change(link.screen().generation, StopWaitStep);
  }
}

}  // namespace

int run_terminal_frontend(FrontendLink& link, const pc::Font8x16* font) {
  common::Result<std::unique_ptr<TerminalSession>> session =
      TerminalSession::create(TerminalInput::RequestedKittyFlags);
  if (!session) {
    std::cerr << "quorvel: " << session.error() << "\n";
    link.power_off();
    wait_until_stopped(link);
    return NoTerminal;
  }
  try {
    Presenter(link, **session, font).run();
  } catch (...) {
    link.power_off();
    throw;
  }
  session->reset();  // the terminal is put back before waiting for the machine
  wait_until_stopped(link);
  return 0;
}

}  // namespace host
