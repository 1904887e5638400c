#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>

#include "pc/port_bus.h"

namespace pc {

// The keyboard controller as a program reads it: scan codes (set 1, as translated by the
// controller) arrive one at a time in the output buffer at port 0x60, each raising IRQ 1;
// port 0x61 is system control port B, whose bit 7 a handler pulses to acknowledge.
// The host's keyboard stands behind a thread-safe queue; the controller takes the next code
// from it only when the program has read the previous one.
class KeyboardController {
 public:
  static constexpr std::uint16_t DataPort = 0x60;
  static constexpr std::uint16_t ControlPortB = 0x61;
  static constexpr std::uint16_t StatusPort = 0x64;
  static constexpr int Irq = 1;

  KeyboardController(std::function<void()> raise_irq, std::function<void()> wake_machine);
  void register_ports(PortBus& bus);

  // From any thread: the keyboard sent this code.
  void push_scan_code(std::uint8_t code);
  // Machine thread: loads the next waiting code when the output buffer is free.
  void service();
  bool has_waiting_codes() const;

  std::uint8_t read_data();
  std::uint8_t read_status();
  std::uint8_t read_control() { return control_b_; }
  void write_control(std::uint8_t value) { control_b_ = value; }

 private:
  std::function<void()> raise_irq_;
  std::function<void()> wake_machine_;
  mutable std::mutex queue_mutex_;
  std::deque<std::uint8_t> queue_;
  std::uint8_t output_ = 0;
  bool output_full_ = false;
  std::uint8_t control_b_ = 0;
};

}  // namespace pc
