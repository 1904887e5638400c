/*
 * Prints the host's capture devices one per line under a heading, writing nothing at all when the
 * listing itself fails.
 */
#include "watch/device_list.h"

#include "host_files/capture_devices.h"

namespace watch {

bool list_devices(std::ostream& out) {
  const auto devices = host_files::capture_devices();
  if (!devices) {
    return false;
  }
  out << "Capture devices (device:NAME)" << (devices->empty() ? ": none" : "") << "\n";
  for (const host_files::CaptureDevice& device : *devices) {
    out << "  " << device.name;
    // A description that is empty or merely repeats the name is left out.
    if (!device.description.empty() && device.description != device.name) {
      out << "  (" << device.description << ")";
    }
    out << '\n';
  }
  return true;
}

}  // namespace watch
