#include "host/audio/sdl_audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <thread>

#include "pc/audio_endpoint.h"

namespace host {

namespace {

// Sends this process's standard error to /dev/null for the lifetime of the object: ALSA and the
// sound-server clients print pages of errors when there is no sound card or server, and the
// host reports a device that does not open in one line of its own.
class QuietStandardError {
 public:
  QuietStandardError() {
    std::cerr.flush();
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    const int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved_ >= 0 && null_fd >= 0) {
      dup2(null_fd, STDERR_FILENO);
    }
    if (null_fd >= 0) {
      close(null_fd);
    }
  }
  ~QuietStandardError() {
    std::fflush(stderr);
    if (saved_ >= 0) {
      dup2(saved_, STDERR_FILENO);
      close(saved_);
    }
  }
  QuietStandardError(const QuietStandardError&) = delete;
  QuietStandardError& operator=(const QuietStandardError&) = delete;

 private:
  int saved_ = -1;
};

}  // namespace

// What the closing thread and the device share. The closing thread only closes; the device's
// hold on SDL's audio subsystem is given back by the thread that owns the device, so that SDL's
// reference counts are only ever changed from one thread.
struct SdlAudioDevice::Closing {
  std::mutex mutex;
  std::condition_variable closed_now;
  bool closed = false;     // SDL has closed the device
  bool abandoned = false;  // the owner stopped waiting: the hold on SDL stays
  bool released = false;   // the owner gave its hold on SDL back
};

SdlAudioDevice::SdlAudioDevice(std::uint32_t id, Exchange exchange)
    : id_(id), exchange_(std::move(exchange)) {}

common::Result<std::unique_ptr<SdlAudioDevice>> SdlAudioDevice::open(
    Direction direction, const std::optional<std::string>& name, Exchange exchange) {
  using Opened = common::Result<std::unique_ptr<SdlAudioDevice>>;
  const QuietStandardError quiet;
  // Each open device holds one reference to SDL's audio subsystem.
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return Opened::failure(SDL_GetError());
  }
  std::unique_ptr<SdlAudioDevice> device(new SdlAudioDevice(0, std::move(exchange)));
  SDL_AudioSpec wanted{};
  wanted.freq = static_cast<int>(pc::EndpointSampleRateHz);
  wanted.format = AUDIO_U8;
  wanted.channels = 1;
  wanted.samples = BufferSamples;
  wanted.callback = &SdlAudioDevice::callback;
  wanted.userdata = device.get();
  const int capture = direction == Direction::Capture ? 1 : 0;
  // No changes allowed: SDL converts between this format and the device's own.
  device->id_ = SDL_OpenAudioDevice(name ? name->c_str() : nullptr, capture, &wanted, nullptr, 0);
  if (device->id_ == 0) {
    std::string message = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return Opened::failure(message);
  }
  return device;
}

common::Result<SdlAudioDevice::DeviceList> SdlAudioDevice::list_devices(Direction direction) {
  using Listed = common::Result<DeviceList>;
  const QuietStandardError quiet;
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    return Listed::failure(SDL_GetError());
  }
  DeviceList list;
  const char* driver = SDL_GetCurrentAudioDriver();
  list.driver = driver != nullptr ? driver : "";
  const int capture = direction == Direction::Capture ? 1 : 0;
  const int count = SDL_GetNumAudioDevices(capture);
  for (int i = 0; i < count; ++i) {
    if (const char* device_name = SDL_GetAudioDeviceName(i, capture)) {
      list.names.emplace_back(device_name);
    }
  }
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return list;
}

bool SdlAudioDevice::unknown_device(const std::string& open_error) {
  // SDL's own words when a name is in none of its device lists.
  return open_error == "No such device.";
}

SdlAudioDevice::~SdlAudioDevice() {
  if (id_ == 0) {
    return;
  }
  begin_close();
  finish_close(std::chrono::steady_clock::now() + CloseWait);
}

void SdlAudioDevice::start(std::function<void()> on_exchange) {
  SDL_LockAudioDevice(id_);
  on_exchange_ = std::move(on_exchange);
  SDL_UnlockAudioDevice(id_);
  SDL_PauseAudioDevice(id_, 0);
  running_ = true;
}

void SdlAudioDevice::stop() {
  if (closing_) {
    return;  // stopped before the close began
  }
  // SDL calls back only while holding the device's lock and checks the pause under it; its
  // device thread holds that lock only around a callback, never while it waits for the device.
  SDL_PauseAudioDevice(id_, 1);
  SDL_LockAudioDevice(id_);
  on_exchange_ = nullptr;
  SDL_UnlockAudioDevice(id_);
  running_ = false;
}

bool SdlAudioDevice::lost() const {
  return !closing_ && SDL_GetAudioDeviceStatus(id_) == SDL_AUDIO_STOPPED;
}

void SdlAudioDevice::begin_close() {
  if (closing_) {
    return;
  }
  stop();  // paused for good: SDL never calls back into this object again, closed or not
  closing_ = std::make_shared<Closing>();
  std::thread([id = id_, closing = closing_] {
    SDL_CloseAudioDevice(id);
    const std::lock_guard lock(closing->mutex);
    closing->closed = true;
    closing->closed_now.notify_all();
  }).detach();
}

bool SdlAudioDevice::finish_close(TimePoint deadline) {
  if (!closing_) {
    return false;
  }
  std::unique_lock lock(closing_->mutex);
  if (!closing_->abandoned &&
      !closing_->closed_now.wait_until(lock, deadline, [&] { return closing_->closed; })) {
    closing_->abandoned = true;
  }
  if (closing_->abandoned) {
    return false;
  }
  if (!closing_->released) {
    closing_->released = true;
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
  return true;
}

common::Result<std::string> audio_device_listing() {
  using Direction = SdlAudioDevice::Direction;
  std::string text;
  for (const auto& [direction, heading] :
       {std::pair{Direction::Capture, "Capture devices (--line-in, --cd, --mic=device:NAME):\n"},
        std::pair{Direction::Playback, "Playback devices (--output=device:NAME):\n"}}) {
    const common::Result<SdlAudioDevice::DeviceList> list = SdlAudioDevice::list_devices(direction);
    if (!list) {
      return common::Result<std::string>::failure("no audio driver starts (" + list.error() + ")");
    }
    if (text.empty()) {
      text = "Audio driver: " + list->driver + "\n";
    }
    text += heading;
    for (const std::string& name : list->names) {
      text += "  " + name + "\n";
    }
    if (list->names.empty()) {
      text += "  (none listed; device, the default device, may still open)\n";
    }
  }
  return text;
}

void SdlAudioDevice::callback(void* device, std::uint8_t* buffer, int length) {
  auto& self = *static_cast<SdlAudioDevice*>(device);
  self.exchange_(std::span(buffer, static_cast<std::size_t>(length)));
  if (self.on_exchange_) {
    self.on_exchange_();
  }
}

}  // namespace host
