#pragma once

#include <condition_variable>
#include <mutex>
#include <stop_token>

#include "host/frontend_link.h"

namespace host {

// A front end's link that its owner can take back from threads that may never end: after
// withdraw(), which ends the waits under way and waits for the other calls, every call leaves the
// machine alone and reports it stopped. The window's threads keep it after the display has gone
// away under them, when they sleep in Xlib for good and the machine's own link is gone.
class WithdrawableLink final : public FrontendLink {
 public:
  explicit WithdrawableLink(FrontendLink& link) : link_(link) {}

  void send_scan_code(std::uint8_t code) override;
  void power_off() override;
  bool machine_stopped() const override;
  pc::ScreenSnapshot screen() const override;
  void wait_for_change(std::uint64_t generation, std::stop_token stop) override;

  void withdraw();

 private:
  // Runs `call` on the link unless it has been withdrawn.
  template <typename Call>
  void with_link(const Call& call) const;

  FrontendLink& link_;
  mutable std::mutex mutex_;
  mutable std::condition_variable idle_;
  mutable int calls_ = 0;  // under way
  bool withdrawn_ = false;
  std::stop_source withdrawal_;  // ends the waits under way
};

}  // namespace host
