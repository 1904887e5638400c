#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "common/result.h"

namespace host {

// One SDL audio device at the card's format (6144 Hz, unsigned 8-bit, mono; SDL converts from
// whatever the device really does). It opens paused and quietly: a failure is only returned,
// since the sound libraries below SDL print their own complaints while SDL tries drivers.
//
// Closing never hangs the caller. SDL joins the device's thread when it closes a device, and
// under a PulseAudio server a capture device whose source has stopped delivering (a microphone
// unplugged, a pipe whose writer went away) has its thread asleep in the server connection's
// main loop, waiting for data that never comes, with nothing to wake it. So the close runs on a
// thread of its own and is waited for only until a deadline; one that has not finished by then
// is left to finish whenever the device wakes, or with the process.
class SdlAudioDevice {
 public:
  enum class Direction { Capture, Playback };
  // Runs on SDL's audio thread with the device's buffer: captured samples to take, or the
  // buffer to fill for playback.
  using Exchange = std::function<void(std::span<std::uint8_t> buffer)>;
  using TimePoint = std::chrono::steady_clock::time_point;

  static constexpr std::uint16_t BufferSamples = 256;  // about 42 ms
  // A device that closes at all closes within a few of its buffers.
  static constexpr std::chrono::milliseconds CloseWait{300};

  // `name`: an SDL device name; none: the default device.
  static common::Result<std::unique_ptr<SdlAudioDevice>> open(
      Direction direction, const std::optional<std::string>& name, Exchange exchange);
  // The names SDL gives the devices of one direction (the names `open` takes), and the audio
  // driver's name; a failure when no audio driver starts.
  struct DeviceList {
    std::string driver;
    std::vector<std::string> names;
  };
  static common::Result<DeviceList> list_devices(Direction direction);
  // True when `open` failed because the driver has no device of the name it was given. Drivers
  // that take any name (the disk driver: a file) never fail this way.
  static bool unknown_device(const std::string& open_error);

  // Stops the device and closes it, waiting for at most `CloseWait`.
  ~SdlAudioDevice();
  SdlAudioDevice(const SdlAudioDevice&) = delete;
  SdlAudioDevice& operator=(const SdlAudioDevice&) = delete;

  // Lets the device run; `on_exchange` is called on SDL's audio thread after every exchange.
  void start(std::function<void()> on_exchange);
  // Pauses the device: when this returns, no exchange runs and `on_exchange` is never called
  // again. It never waits for the device itself, so it returns at once even on a device that
  // has stopped delivering.
  void stop();
  bool running() const { return running_; }
  // True once SDL has given the device up (the sound server ended, the device was removed);
  // SDL then runs the exchanges on silence at the device's pace.
  bool lost() const;

  // Stops the device and starts closing it on a thread of its own. Several devices closing at
  // once share the wait.
  void begin_close();
  // Waits until the close has finished or `deadline` has passed; true when the device is
  // closed. A close still running at the deadline is left to itself: the device keeps its hold
  // on SDL's audio subsystem, so nothing of SDL that it still uses goes away under it.
  bool finish_close(TimePoint deadline);

 private:
  struct Closing;

  SdlAudioDevice(std::uint32_t id, Exchange exchange);
  static void callback(void* device, std::uint8_t* buffer, int length);

  std::uint32_t id_;
  Exchange exchange_;
  std::function<void()> on_exchange_;  // changed only while SDL holds the callback's lock
  bool running_ = false;
  std::shared_ptr<Closing> closing_;  // shared with the closing thread
};

// What --list-devices prints: the audio driver, then the capture and the playback devices, one
// name a line, as `device:NAME` takes them; a failure when no audio driver starts.
common::Result<std::string> audio_device_listing();

}  // namespace host
