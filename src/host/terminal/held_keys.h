#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace host {

// The PC keys that the front end has made and not yet broken, read from the set-1 codes it sends
// (only a terminal that reports releases holds a key between two reads). While the PC's screen
// is hidden no key may reach the program: what is held then is released at once, and the release
// of a key pressed meanwhile is not passed on when the screen is back.
class HeldKeys {
 public:
  // `codes` without the breaks of keys that are not down, noting the makes and breaks passed.
  std::vector<std::uint8_t> pass(std::span<const std::uint8_t> codes);
  // The breaks of every key down, which are then up.
  std::vector<std::uint8_t> release_all();

 private:
  static constexpr std::size_t Codes = 0x80;
  std::array<bool, 2 * Codes>
      down_{};  // by make code, the grey keys (0xE0 first) in the upper half
};

}  // namespace host
