/*
 * Asks libavdevice for the sources of one driver after another and returns the first list
 * obtained; a driver that is unknown or fails to list passes the turn to the next.
 */
#include "host_files/capture_devices.h"

#include <optional>

extern "C" {
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

namespace host_files {

namespace {

using Devices = common::Result<std::vector<CaptureDevice>>;

// The driver's sources, or none when it cannot list them (no server).
std::optional<std::vector<CaptureDevice>> listed_by(const char* driver) {
  const AVInputFormat* format = av_find_input_format(driver);
  if (format == nullptr) {
    return std::nullopt;
  }
  AVDeviceInfoList* list = nullptr;
  if (avdevice_list_input_sources(format, nullptr, nullptr, &list) < 0 || list == nullptr) {
    avdevice_free_list_devices(&list);
    return std::nullopt;
  }
  std::vector<CaptureDevice> devices;
  for (int at = 0; at < list->nb_devices; ++at) {
    const AVDeviceInfo* device = list->devices[at];
    devices.push_back({driver, device->device_name != nullptr ? device->device_name : "",
                       device->device_description != nullptr ? device->device_description : ""});
  }
  // The names were copied into strings above, since the list's own go with it here.
  avdevice_free_list_devices(&list);
  return devices;
}

}  // namespace

common::Result<std::vector<CaptureDevice>> capture_devices() {
  // Device formats can be found by name only once registered.
  avdevice_register_all();
  for (const char* driver : {"pulse", "alsa"}) {
    // An empty list is an answer too: ALSA is then not asked.
    if (auto devices = listed_by(driver)) {
      return *devices;
    }
  }
  return Devices::failure("no sound server answers and ALSA lists no capture device");
}

}  // namespace host_files
