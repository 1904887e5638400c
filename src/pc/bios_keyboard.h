#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace pc {

// The BIOS keyboard buffer and its translation of set-1 scan codes into (character, scan code)
// words, with the shift, ctrl and alt state, as the BIOS's IRQ 1 handler keeps them.
// Words are scan code in the high byte, character in the low byte; extended keys carry
// character 0 (the grey keys too: the standard keyboard services hide the 0xE0 marker).
class BiosKeyboard {
 public:
  static constexpr std::size_t Capacity = 16;

  // One byte from the keyboard controller.
  void handle_scan_code(std::uint8_t code);

  std::optional<std::uint16_t> peek() const;
  std::optional<std::uint16_t> take();
  void flush() { head_ = tail_ = count_ = 0; }
  bool empty() const { return count_ == 0; }

  bool shift() const { return left_shift_ || right_shift_; }
  bool ctrl() const { return ctrl_; }
  bool alt() const { return alt_; }

 private:
  void store(std::uint16_t word);

  std::array<std::uint16_t, Capacity> ring_{};
  std::size_t head_ = 0;
  std::size_t tail_ = 0;
  std::size_t count_ = 0;
  bool extended_prefix_ = false;
  bool left_shift_ = false;
  bool right_shift_ = false;
  bool ctrl_ = false;
  bool alt_ = false;
};

}  // namespace pc
