#pragma once

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <stop_token>
#include <utility>

#include "host/frontend_link.h"

namespace host::testing {

// A stand-in for the machine behind a front end: it shows one screen and writes each scan code
// it is sent to `codes` at once, in hexadecimal, so that a test sees a key arrive while the front
// end runs; power_off stops it.
class StandInLink final : public FrontendLink {
 public:
  StandInLink(pc::ScreenSnapshot screen, std::FILE* codes)
      : screen_(std::move(screen)), codes_(codes) {}

  void send_scan_code(std::uint8_t code) override {
    const std::lock_guard lock(mutex_);
    std::fprintf(codes_, "%02x ", code);
    std::fflush(codes_);
  }
  void power_off() override {
    {
      const std::lock_guard lock(mutex_);
      stopped_ = true;
    }
    changed_.notify_all();
  }
  bool machine_stopped() const override {
    const std::lock_guard lock(mutex_);
    return stopped_;
  }
  pc::ScreenSnapshot screen() const override {
    const std::lock_guard lock(mutex_);
    return screen_;
  }
  void wait_for_change(std::uint64_t generation, std::stop_token stop) override {
    std::unique_lock lock(mutex_);
    ++waits_begun_;
    changed_.notify_all();
    changed_.wait(lock, stop, [&] { return stopped_ || screen_.generation != generation; });
  }

  // Returns once a call has begun waiting for a change (and so sleeps, or soon will).
  void wait_for_a_waiter() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return waits_begun_ > 0; });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable_any changed_;
  pc::ScreenSnapshot screen_;
  std::FILE* codes_;
  bool stopped_ = false;
  int waits_begun_ = 0;
};

}  // namespace host::testing
