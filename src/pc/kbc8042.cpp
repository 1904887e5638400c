/*
 * Hands the host's scan codes to the program one byte at a time. push_scan_code queues a byte and
 * wakes the machine, service moves the oldest into the output buffer and raises the interrupt, and
 * read_data frees the buffer for the next. The mutex guards the queue alone.
 */
#include "pc/kbc8042.h"

#include <array>

namespace pc {

namespace {
constexpr std::uint8_t StatusOutputFull = 0x01;
constexpr std::uint8_t StatusSystemFlag = 0x04;
}  // namespace

KeyboardController::KeyboardController(std::function<void()> raise_irq,
                                       std::function<void()> wake_machine)
    : raise_irq_(std::move(raise_irq)), wake_machine_(std::move(wake_machine)) {}

void KeyboardController::register_ports(PortBus& bus) {
  static constexpr std::array<PortEntry<KeyboardController>, 3> Table{{
      {DataPort, &KeyboardController::read_data, nullptr},
      {ControlPortB, &KeyboardController::read_control, &KeyboardController::write_control},
      {StatusPort, &KeyboardController::read_status, nullptr},
  }};
  bus.register_ports<KeyboardController>(0, *this, Table);
}

void KeyboardController::push_scan_code(std::uint8_t code) {
  {
    std::lock_guard lock(queue_mutex_);
    queue_.push_back(code);
  }
  wake_machine_();
}

bool KeyboardController::has_waiting_codes() const {
  std::lock_guard lock(queue_mutex_);
  return !queue_.empty();
}

void KeyboardController::service() {
  // With codes 0x1E and 0x9E queued, the second waits here until read_data has taken the first.
  if (output_full_) {
    return;
  }
  {
    std::lock_guard lock(queue_mutex_);
    if (queue_.empty()) {
      return;
    }
    output_ = queue_.front();
    queue_.pop_front();
  }
  output_full_ = true;
  raise_irq_();
}

std::uint8_t KeyboardController::read_data() {
  // output_ keeps its value, so reading again before the next service returns the same byte.
  output_full_ = false;
  return output_;
}

std::uint8_t KeyboardController::read_status() {
  return static_cast<std::uint8_t>(StatusSystemFlag | (output_full_ ? StatusOutputFull : 0));
}

}  // namespace pc
