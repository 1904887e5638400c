#include "host/window/withdrawable_link.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <future>
#include <thread>

#include "stand_in_link.h"

namespace host {
namespace {

// The window's screen watcher waits for changes with no end of its own; when the display goes
// away, withdrawing the link must end that wait, or the run would hang on a screen that stays.
TEST(WithdrawableLink, WithdrawingEndsAWaitUnderWayAndLaterWaitsReturnAtOnce) {
  testing::StandInLink machine(pc::ScreenSnapshot{}, stdout);
  WithdrawableLink link(machine);
  std::thread watcher([&link] { link.wait_for_change(0, {}); });
  machine.wait_for_a_waiter();
  std::future<void> withdrawn = std::async(std::launch::async, [&link] { link.withdraw(); });
  const bool ended = withdrawn.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the wait under way outlived the link's withdrawal";
  if (!ended) {
    machine.power_off();  // ends the wait, so that the test can end
  }
  watcher.join();
  link.wait_for_change(0, {});
  EXPECT_TRUE(link.machine_stopped());
}

}  // namespace
}  // namespace host
