/*
 * Filters set-1 codes through a table of keys that are down, which both methods share: a make
 * marks its key, and a break passes only if its key is marked.
 */
#include "host/terminal/held_keys.h"

#include "host/us_keyboard.h"

namespace host {

std::vector<std::uint8_t> HeldKeys::pass(std::span<const std::uint8_t> codes) {
  std::vector<std::uint8_t> passed;
  bool extended = false;
  for (const std::uint8_t code : codes) {
    // The prefix waits until its code is judged, so a dropped break takes it along. Both must come
    // in one call, as `extended` is not kept.
    if (code == ExtendedPrefix) {
      extended = true;
      continue;
    }
    const auto make = static_cast<std::uint8_t>(code & ~BreakBit);
    bool& down = down_[(extended ? Codes : 0) + make];
    const bool breaks = (code & BreakBit) != 0;
    if (!breaks || down) {
      if (extended) {
        passed.push_back(ExtendedPrefix);
      }
      passed.push_back(code);
      down = !breaks;
    }
    extended = false;
  }
  return passed;
}

std::vector<std::uint8_t> HeldKeys::release_all() {
  std::vector<std::uint8_t> breaks;
  for (std::size_t key = 0; key < down_.size(); ++key) {
    if (down_[key]) {
      down_[key] = false;
      const PcKey pc_key{static_cast<std::uint8_t>(key % Codes), key >= Codes};
      const std::vector<std::uint8_t> codes = break_codes(pc_key);
      breaks.insert(breaks.end(), codes.begin(), codes.end());
    }
  }
  return breaks;
}

}  // namespace host
