#include "host/audio/device_input.h"

namespace host {

common::Result<std::unique_ptr<DeviceInput>> DeviceInput::open(
    const std::optional<std::string>& name) {
  using Opened = common::Result<std::unique_ptr<DeviceInput>>;
  std::unique_ptr<DeviceInput> input(new DeviceInput());
  // Samples that find the ring full are dropped: the machine has fallen too far behind.
  auto device = SdlAudioDevice::open(
      SdlAudioDevice::Direction::Capture, name,
      [ring = &input->ring_](std::span<std::uint8_t> captured) { ring->push(captured); });
  if (!device) {
    return Opened::failure(device.error());
  }
  input->device_ = std::move(*device);
  return input;
}

}  // namespace host
