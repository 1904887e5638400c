#include "host/window/window_frontend.h"

#include <SDL.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cassert>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>

#include "host/png_file.h"
#include "host/us_keyboard.h"
#include "host/window/area_average.h"
#include "host/window/display_loss.h"
#include "host/window/window_keys.h"
#include "host/window/window_picture.h"
#include "host/window/withdrawable_link.h"

namespace host {

namespace {

constexpr std::string_view WarningPrefix = "quorvel: ";

constexpr int NoWindow = 2;
constexpr int LostDisplay = 3;
constexpr int StartScale = 2;  // when the desktop has room for it
constexpr int ScreenshotTries = 100;

// SDL falls back to drivers that draw nowhere when no display answers; such a window would run
// unseen, so only a driver the user names (SDL_VIDEODRIVER) may be one of them.
bool shows_somewhere() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) {
    return false;
  }
  const std::string name = driver;
  const char* requested = std::getenv("SDL_VIDEODRIVER");
  return (name != "offscreen" && name != "dummy") || (requested != nullptr && name == requested);
}

// The display named in the environment (X11 first: it also reaches a Wayland desktop), unless the
// user chose SDL's driver; false when none is named. SDL would otherwise try each driver in turn,
// with a message on stderr from each that fails.
bool choose_video_driver() {
  if (std::getenv("SDL_VIDEODRIVER") != nullptr) {
    return true;
  }
  const auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value != nullptr && *value != '\0';
  };
  if (named("DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
    return true;
  }
  if (named("WAYLAND_DISPLAY")) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return true;
  }
  return false;
}

void wait_until_stopped(FrontendLink& link) {
  while (!link.machine_stopped()) {
    link.wait_for_change(link.screen().generation, {});
  }
}

// A name for a screenshot in the current directory that no file has yet.
std::filesystem::path screenshot_path() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  std::array<char, 32> stamp{};
  std::strftime(stamp.data(), stamp.size(), "%Y%m%d-%H%M%S", &local);
  std::filesystem::path path = std::string("quorvel-") + stamp.data() + ".png";
  for (int index = 2; index <= ScreenshotTries && std::filesystem::exists(path); ++index) {
    path = std::string("quorvel-") + stamp.data() + "-" + std::to_string(index) + ".png";
  }
  return path;
}

// Wakes the window's event loop whenever the machine publishes a screen or stops, so that the
// loop sleeps until there is something to show.
class ScreenWatcher {
 public:
  ScreenWatcher(FrontendLink& link, Uint32 event_type)
      : link_(link),
        event_type_(event_type),
        thread_([this](const std::stop_token& stop) { watch(stop); }) {}

 private:
  void watch(const std::stop_token& stop) {
    std::uint64_t generation = link_.screen().generation;
    bool stopped = false;
    while (!stop.stop_requested() && !stopped) {
      link_.wait_for_change(generation, stop);
      const std::uint64_t now = link_.screen().generation;
      stopped = link_.machine_stopped();
      if (now != generation || stopped) {
        generation = now;
        SDL_Event event{};
        event.type = event_type_;
        SDL_PushEvent(&event);
      }
    }
  }

  FrontendLink& link_;
  Uint32 event_type_;
  std::jthread thread_;  // the last member: it stops and is joined before the others go
};

class Window {
 public:
  Window(FrontendLink& link, const pc::Font8x16& font, const Warnings& warnings)
      : link_(link), font_(font), warnings_(warnings) {}
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Empty when open; otherwise why not.
  std::string open();
  void run();
  // The newest warning in the title: beside the PC's screen, never on it.
  void show_warnings();

 private:
  void show(const pc::ScreenSnapshot& screen, BlinkPhase blink);
  void handle(const SDL_Event& event);
  void key(const SDL_KeyboardEvent& event);
  void release_held_keys();
  void save_screenshot();
  void send(const std::vector<std::uint8_t>& codes) {
    for (const std::uint8_t code : codes) {
      link_.send_scan_code(code);
    }
  }

  FrontendLink& link_;
  const pc::Font8x16& font_;
  const Warnings& warnings_;
  std::size_t warnings_shown_ = 0;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* text_texture_ = nullptr;
  SDL_Texture* graphics_texture_ = nullptr;
  SDL_Texture* shrunk_texture_ = nullptr;  // a shrunk picture, in its top left corner
  Uint32 screen_event_ = 0;
  Uint64 started_ms_ = 0;
  Picture picture_;  // what the window shows, one pixel a dot
  std::optional<std::uint64_t> shown_generation_;
  BlinkPhase shown_blink_;
  std::array<bool, SDL_NUM_SCANCODES> held_{};
};

Window::~Window() {
  for (SDL_Texture* texture : {text_texture_, graphics_texture_, shrunk_texture_}) {
    if (texture != nullptr) {
      SDL_DestroyTexture(texture);
    }
  }
  if (renderer_ != nullptr) {
    SDL_DestroyRenderer(renderer_);
  }
  if (window_ != nullptr) {
    SDL_DestroyWindow(window_);
  }
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

std::string Window::open() {
  if (!choose_video_driver()) {
    return "cannot open a window: no display is named (DISPLAY and WAYLAND_DISPLAY are not set)";
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return std::string("cannot open a window: ") + SDL_GetError();
  }
  if (!shows_somewhere()) {
    return "cannot open a window: no display answers (is DISPLAY or WAYLAND_DISPLAY set?)";
  }
  // Whole-factor scaling copies every dot and a shrunk picture is drawn pixel for pixel, so no
  // filter of the renderer's is wanted; anything but nearest would blur the dots.
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "nearest");
  int scale = 1;
  SDL_Rect desktop{};
  if (SDL_GetDisplayUsableBounds(0, &desktop) == 0 && desktop.w >= pc::GraphicsWidth * StartScale &&
      desktop.h >= pc::GraphicsHeight * StartScale) {
    scale = StartScale;
  }
  window_ = SDL_CreateWindow("Quorvel", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             pc::GraphicsWidth * scale, pc::GraphicsHeight * scale,
                             SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (window_ == nullptr) {
    return std::string("cannot open a window: ") + SDL_GetError();
  }
  SDL_SetWindowMinimumSize(window_, pc::GraphicsWidth / 4, pc::GraphicsHeight / 4);
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (renderer_ == nullptr) {
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  }
  if (renderer_ == nullptr) {
    return std::string("cannot draw in the window: ") + SDL_GetError();
  }
  text_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                    pc::GraphicsWidth, pc::TextRows * pc::GlyphHeight);
  graphics_texture_ =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                        pc::GraphicsWidth, pc::GraphicsHeight);
  // A shrunk picture has the monitor's shape and is narrower than 640 dots or lower than its
  // picture, so it is never larger than 640 x 480.
  shrunk_texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                      pc::GraphicsWidth, pc::GraphicsHeight);
  screen_event_ = SDL_RegisterEvents(1);
  if (text_texture_ == nullptr || graphics_texture_ == nullptr || shrunk_texture_ == nullptr ||
      screen_event_ == ~Uint32{0}) {
    return std::string("cannot draw in the window: ") + SDL_GetError();
  }
  // Keys go to the PC as they are pressed, never as text.
  SDL_StopTextInput();
  started_ms_ = SDL_GetTicks64();
  return {};
}

void Window::run() {
  const ScreenWatcher watcher(link_, screen_event_);
  while (true) {
    // Read before the screen, so that the screen drawn last is the one the machine ended with.
    const bool stopped = link_.machine_stopped();
    const pc::ScreenSnapshot screen = link_.screen();
    const Uint64 elapsed_ms = SDL_GetTicks64() - started_ms_;
    // A screen that does not blink is drawn once and waited on without a timeout.
    const bool blinking = blinks(screen);
    const BlinkPhase blink = blinking ? blink_phase_at(elapsed_ms) : BlinkPhase{};
    if (shown_generation_ != screen.generation || blink != shown_blink_) {
      show(screen, blink);
    }
    show_warnings();
    if (stopped) {
      return;
    }
    SDL_Event event;
    const int timeout_ms = blinking ? static_cast<int>(ms_until_next_blink(elapsed_ms)) : -1;
    if (SDL_WaitEventTimeout(&event, timeout_ms) != 0) {
      handle(event);
      while (SDL_PollEvent(&event) != 0) {
        handle(event);
      }
    }
  }
}

void Window::show_warnings() {
  if (warnings_.count() == warnings_shown_) {
    return;
  }
  const std::vector<std::string> lines = warnings_.lines();
  warnings_shown_ = lines.size();
  std::string line = lines.back();
  if (line.starts_with(WarningPrefix)) {
    line.erase(0, WarningPrefix.size());
  }
  SDL_SetWindowTitle(window_, ("Quorvel - " + line).c_str());
}

void Window::show(const pc::ScreenSnapshot& screen, BlinkPhase blink) {
  if (shown_generation_ != screen.generation || blink != shown_blink_ || picture_.pixels.empty()) {
    picture_ = render_picture(screen, font_, blink);
    shown_generation_ = screen.generation;
    shown_blink_ = blink;
  }
  const bool graphics = picture_.height == pc::GraphicsHeight;
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const Placement place = fit_picture(width, height, picture_.width, picture_.height,
                                      graphics ? GraphicsDotAspect : TextDotAspect);
  const SDL_Rect target{place.rectangle.x, place.rectangle.y, place.rectangle.width,
                        place.rectangle.height};
  SDL_Texture* texture = graphics ? graphics_texture_ : text_texture_;
  SDL_Rect source{0, 0, picture_.width, picture_.height};
  if (place.scaling == Scaling::AreaAverage) {
    const Picture shrunk = area_average(picture_, target.w, target.h);
    assert(shrunk.width <= pc::GraphicsWidth && shrunk.height <= pc::GraphicsHeight);
    texture = shrunk_texture_;
    source = {0, 0, shrunk.width, shrunk.height};
    SDL_UpdateTexture(texture, &source, shrunk.pixels.data(),
                      shrunk.width * static_cast<int>(sizeof(pc::Rgb)));
  } else {
    SDL_UpdateTexture(texture, nullptr, picture_.pixels.data(),
                      picture_.width * static_cast<int>(sizeof(pc::Rgb)));
  }
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, SDL_ALPHA_OPAQUE);
  SDL_RenderClear(renderer_);
  SDL_RenderCopy(renderer_, texture, &source, &target);
  SDL_RenderPresent(renderer_);
}

void Window::handle(const SDL_Event& event) {
  switch (event.type) {
    case SDL_QUIT:
      link_.power_off();
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      key(event.key);
      break;
    case SDL_WINDOWEVENT:
      if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
        release_held_keys();
      } else if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                 event.window.event == SDL_WINDOWEVENT_EXPOSED) {
        shown_generation_.reset();  // drawn again at the new size
      }
      break;
    default:
      break;
  }
}

void Window::key(const SDL_KeyboardEvent& event) {
  const SDL_Scancode position = event.keysym.scancode;
  const bool down = event.type == SDL_KEYDOWN;
  if (position == SDL_SCANCODE_F12) {
    // The host's own key: never passed on, neither its press nor its release.
    if (down && event.repeat == 0) {
      if ((SDL_GetModState() & KMOD_CTRL) != 0) {
        link_.power_off();
      } else {
        save_screenshot();
      }
    }
    return;
  }
  const std::optional<PcKey> pc_key = pc_key_at(position);
  if (!pc_key) {
    return;
  }
  if (down) {
    held_[position] = true;
    send(make_codes(*pc_key));  // a held key repeats its make code, as the PC's keyboard does
  } else if (held_[position]) {
    held_[position] = false;
    send(break_codes(*pc_key));
  }
}

// A key held while the window loses the keyboard would otherwise stay down on the PC for good.
void Window::release_held_keys() {
  for (std::size_t position = 0; position < held_.size(); ++position) {
    if (held_[position]) {
      held_[position] = false;
      if (const std::optional<PcKey> pc_key = pc_key_at(static_cast<SDL_Scancode>(position))) {
        send(break_codes(*pc_key));
      }
    }
  }
}

void Window::save_screenshot() {
  const std::filesystem::path path = screenshot_path();
  const auto written = write_png(path, picture_.width, picture_.height, picture_.pixels);
  if (written) {
    std::cerr << "quorvel: screenshot saved as " << path.string() << "\n";
  } else {
    std::cerr << "quorvel: " << written.error() << "\n";
  }
}

// How the window's thread ended, for the thread that waits for it.
struct WindowEnding {
  std::atomic<bool> ended = false;
  std::string problem;  // why no window opened; empty when it did
  std::exception_ptr failure;
};

// The window on a thread of its own, so that the caller's thread is free to end the run when the
// display goes away under it. A write to the X server's socket after the server ended fails
// instead of raising SIGPIPE, here and in the threads SDL starts from here.
std::thread start_window(std::shared_ptr<WithdrawableLink> link, const pc::Font8x16& font,
                         const Warnings& warnings, std::shared_ptr<WindowEnding> ending) {
  return std::thread([link, &font, &warnings, ending] {
    sigset_t pipe_signal;
    sigemptyset(&pipe_signal);
    sigaddset(&pipe_signal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
    {
      Window window(*link, font, warnings);
      ending->problem = window.open();
      if (ending->problem.empty()) {
        try {
          window.run();
        } catch (...) {
          ending->failure = std::current_exception();
        }
      }
    }
    ending->ended = true;
    wake_display_watch();
  });
}

}  // namespace

int run_window_frontend(FrontendLink& link, const pc::Font8x16& font, const Warnings& warnings) {
  watch_for_display_loss();
  const auto window_link = std::make_shared<WithdrawableLink>(link);
  const auto ending = std::make_shared<WindowEnding>();
  std::thread window = start_window(window_link, font, warnings, ending);
  wait_until_display_lost_or([&] { return ending->ended.load(); });
  if (display_lost()) {
    // The window's threads sleep in Xlib for good, or soon will: the machine is theirs no more.
    window_link->withdraw();
    window.detach();
    std::cerr << "quorvel: the display went away: the PC was powered off\n";
    link.power_off();
    wait_until_stopped(link);
    return LostDisplay;
  }
  window.join();
  if (ending->failure) {
    link.power_off();
    std::rethrow_exception(ending->failure);
  }
  if (!ending->problem.empty()) {
    std::cerr << "quorvel: " << ending->problem << "\n";
    link.power_off();
    wait_until_stopped(link);
    return NoWindow;
  }
  wait_until_stopped(link);
  return 0;
}

bool display_reachable() {
  if (!choose_video_driver() || SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    return false;
  }
  const bool reachable = shows_somewhere() && SDL_GetNumVideoDisplays() > 0;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  return reachable;
}

}  // namespace host
