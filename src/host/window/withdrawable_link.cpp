/*
 * Passes calls on to the wrapped link while counting those under way, so that withdraw can turn
 * new ones away and then block until the count is zero.
 */
#include "host/window/withdrawable_link.h"

namespace host {

template <typename Call>
void WithdrawableLink::with_link(const Call& call) const {
  {
    const std::lock_guard lock(mutex_);
    if (withdrawn_) {
      return;
    }
    ++calls_;
  }
  // Made without the lock: a wait may last long, and withdraw needs the lock to end it.
  call();
  {
    const std::lock_guard lock(mutex_);
    --calls_;
  }
  idle_.notify_all();
}

void WithdrawableLink::send_scan_code(std::uint8_t code) {
  with_link([&] { link_.send_scan_code(code); });
}

void WithdrawableLink::power_off() {
  with_link([&] { link_.power_off(); });
}

bool WithdrawableLink::machine_stopped() const {
  // The answer when the link is withdrawn and the call is skipped.
  bool stopped = true;
  with_link([&] { stopped = link_.machine_stopped(); });
  return stopped;
}

pc::ScreenSnapshot WithdrawableLink::screen() const {
  pc::ScreenSnapshot screen;
  with_link([&] { screen = link_.screen(); });
  return screen;
}

void WithdrawableLink::wait_for_change(std::uint64_t generation, std::stop_token stop) {
  // Ends when the caller asks or when the link is withdrawn, whichever comes first.
  std::stop_source either;
  const std::stop_callback on_caller(stop, [&either] { either.request_stop(); });
  const std::stop_callback on_withdrawal(withdrawal_.get_token(),
                                         [&either] { either.request_stop(); });
  with_link([&] { link_.wait_for_change(generation, either.get_token()); });
}

void WithdrawableLink::withdraw() {
  std::unique_lock lock(mutex_);
  withdrawn_ = true;
  withdrawal_.request_stop();
  // Waiting releases the lock, which the calls under way need to count themselves out.
  idle_.wait(lock, [this] { return calls_ == 0; });
}

}  // namespace host
