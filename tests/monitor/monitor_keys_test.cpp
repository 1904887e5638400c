/*
 * Checks how the signal monitor sorts key codes into actions, given the current volume.
 */
#include "monitor/monitor_keys.h"

#include <gtest/gtest.h>

namespace {

using monitor::MonitorKey;

TEST(MonitorKeys, EveryKeyOfTheTable) {
  // Each key word has the scan code in the high byte and the character in the low one, so F and f,
  // 0x2146 and 0x2166, need separate rows. Volume stops at 31 and 0, where the arrows are ignored.
  const struct {
    std::uint16_t key;
    std::uint8_t volume;
    MonitorKey expected;
  } cases[] = {
      {0x4800, 30, MonitorKey::VolumeUp},      {0x4800, 31, MonitorKey::Ignored},
      {0x5000, 1, MonitorKey::VolumeDown},     {0x5000, 0, MonitorKey::Ignored},
      {0x4B00, 10, MonitorKey::Ignored},  // another extended key
      {0x011B, 10, MonitorKey::Leave},         {0x1C0D, 10, MonitorKey::NextSource},
      {0x2146, 10, MonitorKey::ToggleFilter},  {0x2166, 10, MonitorKey::ToggleFilter},
      {0x1352, 10, MonitorKey::ToggleRedLine}, {0x1372, 10, MonitorKey::ToggleRedLine},
      {0x3920, 10, MonitorKey::Ignored},       {0x1E61, 10, MonitorKey::Ignored},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(monitor::classify_monitor_key(c.key, c.volume), c.expected)
        << std::hex << c.key << " at volume " << std::dec << int{c.volume};
  }
}

}  // namespace
