#pragma once

#include <chrono>
#include <optional>
#include <string>

namespace watch {

// Tells systemd how the service is (sd_notify): ready, reloading, stopping, its status line,
// and the watchdog's keep-alive. Outside systemd every call does nothing.
class ServiceNotifier {
 public:
  ServiceNotifier();
  void ready(const std::string& status) const;
  void reloading() const;
  void stopping() const;
  void status(const std::string& status) const;
  // How often the watchdog wants to hear from the service; none when it is not watched.
  std::optional<std::chrono::milliseconds> keep_alive_interval() const { return interval_; }
  void keep_alive() const;

 private:
  std::optional<std::chrono::milliseconds> interval_;
};

}  // namespace watch
