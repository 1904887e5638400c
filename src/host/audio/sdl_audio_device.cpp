#include "host/audio/sdl_audio_device.h"

#include <SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <iostream>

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

SdlAudioDevice::~SdlAudioDevice() {
  if (id_ != 0) {
    SDL_CloseAudioDevice(id_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SdlAudioDevice::start(std::function<void()> on_exchange) {
  SDL_LockAudioDevice(id_);
  on_exchange_ = std::move(on_exchange);
  SDL_UnlockAudioDevice(id_);
  SDL_PauseAudioDevice(id_, 0);
  running_ = true;
}

void SdlAudioDevice::stop() {
  // SDL calls back only while holding the device's lock and checks the pause under it.
  SDL_PauseAudioDevice(id_, 1);
  SDL_LockAudioDevice(id_);
  on_exchange_ = nullptr;
  SDL_UnlockAudioDevice(id_);
  running_ = false;
}

void SdlAudioDevice::callback(void* device, std::uint8_t* buffer, int length) {
  auto& self = *static_cast<SdlAudioDevice*>(device);
  self.exchange_(std::span(buffer, static_cast<std::size_t>(length)));
  if (self.on_exchange_) {
    self.on_exchange_();
  }
}

}  // namespace host
