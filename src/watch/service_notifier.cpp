/*
 * Passes the service's state to systemd as sd_notify messages and works out from the watchdog's
 * time how often to send the keep-alive.
 */
#include "watch/service_notifier.h"

#include <systemd/sd-daemon.h>

namespace watch {

ServiceNotifier::ServiceNotifier() {
  std::uint64_t usec = 0;
  // Zero means no watchdog and a negative value an error; both leave the interval empty.
  // Microseconds become half as many milliseconds: 30,000,000 / 2000 = 15,000 ms.
  if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
    // Twice within the watchdog's time, as systemd advises.
    interval_ = std::chrono::milliseconds(usec / 2000);
  }
}

void ServiceNotifier::ready(const std::string& status) const {
  sd_notify(0, ("READY=1\nSTATUS=" + status).c_str());
}

void ServiceNotifier::reloading() const {
  sd_notify(0, "RELOADING=1");
}

void ServiceNotifier::stopping() const {
  sd_notify(0, "STOPPING=1");
}

void ServiceNotifier::status(const std::string& status) const {
  sd_notify(0, ("STATUS=" + status).c_str());
}

void ServiceNotifier::keep_alive() const {
  sd_notify(0, "WATCHDOG=1");
}

}  // namespace watch
