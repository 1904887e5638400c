/*
 * Plays the card's output on an SDL device: write() queues samples on the machine thread, and the
 * audio callback drains them. finish() lets the queue play out before pausing the device.
 */
#include "host/audio/device_output.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "host_files/sample_format.h"

namespace host {

common::Result<std::unique_ptr<DeviceOutput>> DeviceOutput::open(
    const std::optional<std::string>& name, std::ostream& notices) {
  std::unique_ptr<DeviceOutput> output(new DeviceOutput(name, notices));
  auto device =
      SdlAudioDevice::open(SdlAudioDevice::Direction::Playback, name,
                           [ring = &output->ring_](std::span<std::uint8_t> buffer) {
                             const std::size_t played = ring->pop(buffer);
                             // SDL plays the whole buffer whatever the ring held: with 100 samples
                             // queued for a buffer of 256, the last 156 become silence.
                             std::fill(buffer.begin() + static_cast<std::ptrdiff_t>(played),
                                       buffer.end(), host_files::SilenceSample);
                           });
  if (!device) {
    return device.failure();
  }
  output->device_ = std::move(*device);
  return output;
}

std::size_t DeviceOutput::write(std::span<const std::uint8_t> samples) {
  if (!told_lost_ && device_->running() && device_->lost()) {
    told_lost_ = true;
    notices_ << "quorvel: output: "
             << (name_ ? "playback device '" + *name_ + "'" : "the default playback device")
             << " is gone (the sound server ended or the device went away); the output goes "
                "nowhere from now on\n"
             << std::flush;
  }
  // May take fewer samples than offered, down to 0 when the ring is full; the count tells the
  // caller how many went in.
  return ring_.push(samples);
}

void DeviceOutput::finish() {
  // A paused device never empties the ring, so waiting here would only use up the whole deadline.
  if (!device_->running()) {
    return;
  }
  // A full ring plays in a third of a second; a device that stalls is not waited for longer.
  using namespace std::chrono_literals;
  const auto deadline = std::chrono::steady_clock::now() + 1s;
  while (ring_.size() > 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(10ms);
  }
  // The device's own buffer is still playing the last samples.
  std::this_thread::sleep_for(2 * std::chrono::milliseconds(1000 * SdlAudioDevice::BufferSamples /
                                                            pc::EndpointSampleRateHz));
  // Comes after the sleep, since pausing earlier could cut off the tail; it also drops the
  // device's wake-up function.
  device_->stop();
}

}  // namespace host
