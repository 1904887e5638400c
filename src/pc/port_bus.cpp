/*
 * Routes each port access to the handler a device mapped for it, through a table with a slot for
 * every 16-bit port number, so indexing cannot run past its end.
 */
#include "pc/port_bus.h"

namespace pc {

namespace {
constexpr std::size_t PortCount = 0x10000;
constexpr std::uint8_t FloatingBus = 0xFF;
}  // namespace

PortBus::PortBus() : handlers_(PortCount) {}

void PortBus::map(std::uint16_t port, ReadHandler read, WriteHandler write) {
  Handlers& slot = handlers_[port];
  // An empty handler leaves the earlier one in place, so one device can answer reads and another
  // take writes on the same port.
  if (read) {
    slot.read = std::move(read);
  }
  if (write) {
    slot.write = std::move(write);
  }
}

std::uint8_t PortBus::in(std::uint16_t port) {
  const Handlers& slot = handlers_[port];
  std::uint8_t value = FloatingBus;
  if (slot.read) {
    value = slot.read();
  } else {
    ++unknown_accesses_;
  }
  if (logging_) {
    log_.push_back({port, value, PortDirection::Read});
  }
  return value;
}

void PortBus::out(std::uint16_t port, std::uint8_t value) {
  if (logging_) {
    // Noted before the handler runs, so that mark_unknown_command, called from inside it, finds
    // this entry.
    logged_write_ = log_.size();
    log_.push_back({port, value, PortDirection::Write});
  }
  const Handlers& slot = handlers_[port];
  if (slot.write) {
    slot.write(value);
  } else {
    ++unknown_accesses_;
  }
}

void PortBus::mark_unknown_command() {
  if (logged_write_) {
    log_[*logged_write_].unknown_command = true;
  }
}

void PortBus::start_log() {
  logging_ = true;
  log_.clear();
}

std::vector<PortAccess> PortBus::take_log() {
  std::vector<PortAccess> taken;
  // Leaves log_ empty while logging goes on.
  taken.swap(log_);
  return taken;
}

}  // namespace pc
