#pragma once

#include <cstdint>
#include <optional>

#include "pc/port_bus.h"

namespace pc {

// One 8259A as the BIOS leaves it: edge-triggered, fixed priorities (line 0 highest), fully
// nested, vectors at a fixed base. Only the operation words that a program sends after the BIOS
// has initialised the chip are modelled: the mask (OCW1), end of interrupt (OCW2) and the
// register selection for reads (OCW3).
class Pic8259 {
 public:
  Pic8259(std::uint8_t vector_base, std::uint8_t mask);

  void request(int line) { request_ |= bit(line); }
  // The highest-priority request that is unmasked and not blocked by an interrupt in service.
  // `level_inputs` are lines held high from outside (the cascade).
  std::optional<int> deliverable_line(std::uint8_t level_inputs = 0) const;
  // Moves the line from requested to in service.
  void acknowledge(int line);

  std::uint8_t vector_base() const { return vector_base_; }
  std::uint8_t mask() const { return mask_; }
  std::uint8_t in_service() const { return in_service_; }
  std::uint8_t requests() const { return request_; }

  // Port handlers (command port at offset 0, data port at offset 1).
  std::uint8_t read_command();
  void write_command(std::uint8_t value);
  std::uint8_t read_data() { return mask_; }
  void write_data(std::uint8_t value) { mask_ = value; }

 private:
  static std::uint8_t bit(int line) { return static_cast<std::uint8_t>(1U << line); }

  std::uint8_t vector_base_;
  std::uint8_t mask_;
  std::uint8_t request_ = 0;
  std::uint8_t in_service_ = 0;
  bool read_in_service_ = false;
};

// The AT pair: the slave's output is the master's line 2; lines 8 to 15 are the slave's.
class InterruptControllers {
 public:
  static constexpr std::uint16_t MasterCommandPort = 0x20;
  static constexpr std::uint16_t MasterDataPort = 0x21;
  static constexpr std::uint16_t SlaveCommandPort = 0xA0;
  static constexpr std::uint16_t SlaveDataPort = 0xA1;

  InterruptControllers();
  void register_ports(PortBus& bus);

  void request(int irq);
  // Takes the interrupt the processor would take now, if any, and returns its vector.
  std::optional<std::uint8_t> acknowledge_pending();
  bool has_pending() const;

  Pic8259& master() { return master_; }
  Pic8259& slave() { return slave_; }

 private:
  static constexpr int CascadeLine = 2;
  std::uint8_t cascade_input() const;

  Pic8259 master_;
  Pic8259 slave_;
};

}  // namespace pc
