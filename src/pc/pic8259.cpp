#include "pc/pic8259.h"

#include <array>

namespace pc {

namespace {

constexpr int Lines = 8;

// Operation command words as the chip decodes them.
constexpr std::uint8_t SelectOcw3 = 0x08;          // bit 3 set, bit 4 clear: OCW3
constexpr std::uint8_t SelectInitialise = 0x10;    // bit 4 set: ICW1 (not modelled)
constexpr std::uint8_t Ocw2EndOfInterrupt = 0x20;  // EOI bit
constexpr std::uint8_t Ocw2Specific = 0x40;        // SL bit: the level is in bits 0-2
constexpr std::uint8_t Ocw3ReadRegister = 0x02;    // RR bit: bit 0 chooses ISR (1) or IRR (0)

// Masks as the BIOS leaves them: timer, keyboard and cascade open on the master, the
// real-time clock and the coprocessor on the slave.
constexpr std::uint8_t BiosMasterMask = 0xB8;
constexpr std::uint8_t BiosSlaveMask = 0xBD;
constexpr std::uint8_t MasterVectorBase = 0x08;
constexpr std::uint8_t SlaveVectorBase = 0x70;

}  // namespace

Pic8259::Pic8259(std::uint8_t vector_base, std::uint8_t mask)
    : vector_base_(vector_base), mask_(mask) {}

std::optional<int> Pic8259::deliverable_line(std::uint8_t level_inputs) const {
  const auto requests = static_cast<std::uint8_t>(request_ | level_inputs);
  for (int line = 0; line < Lines; ++line) {
    if ((in_service_ & bit(line)) != 0) {
      return std::nullopt;  // fully nested: equal and lower priorities wait
    }
    if ((requests & bit(line)) != 0 && (mask_ & bit(line)) == 0) {
      return line;
    }
  }
  return std::nullopt;
}

void Pic8259::acknowledge(int line) {
  request_ = static_cast<std::uint8_t>(request_ & ~bit(line));
  in_service_ |= bit(line);
}

std::uint8_t Pic8259::read_command() {
  return read_in_service_ ? in_service_ : request_;
}

void Pic8259::write_command(std::uint8_t value) {
  if ((value & SelectInitialise) != 0) {
    return;
  }
  if ((value & SelectOcw3) != 0) {
    if ((value & Ocw3ReadRegister) != 0) {
      read_in_service_ = (value & 0x01) != 0;
    }
    return;
  }
  if ((value & Ocw2EndOfInterrupt) == 0) {
    return;
  }
  if ((value & Ocw2Specific) != 0) {
    in_service_ = static_cast<std::uint8_t>(in_service_ & ~bit(value & 0x07));
    return;
  }
  for (int line = 0; line < Lines; ++line) {  // non-specific: the highest in service
    if ((in_service_ & bit(line)) != 0) {
      in_service_ = static_cast<std::uint8_t>(in_service_ & ~bit(line));
      return;
    }
  }
}

InterruptControllers::InterruptControllers()
    : master_(MasterVectorBase, BiosMasterMask), slave_(SlaveVectorBase, BiosSlaveMask) {}

void InterruptControllers::register_ports(PortBus& bus) {
  static constexpr std::array<PortEntry<Pic8259>, 2> Table{{
      {0, &Pic8259::read_command, &Pic8259::write_command},
      {1, &Pic8259::read_data, &Pic8259::write_data},
  }};
  bus.register_ports<Pic8259>(MasterCommandPort, master_, Table);
  bus.register_ports<Pic8259>(SlaveCommandPort, slave_, Table);
}

void InterruptControllers::request(int irq) {
  if (irq >= Lines) {
    slave_.request(irq - Lines);
  } else {
    master_.request(irq);
  }
}

std::uint8_t InterruptControllers::cascade_input() const {
  // The slave's output is a level: high while it has a request the master may take.
  return slave_.deliverable_line() ? static_cast<std::uint8_t>(1U << CascadeLine) : 0;
}

bool InterruptControllers::has_pending() const {
  return master_.deliverable_line(cascade_input()).has_value();
}

std::optional<std::uint8_t> InterruptControllers::acknowledge_pending() {
  const std::optional<int> line = master_.deliverable_line(cascade_input());
  if (!line) {
    return std::nullopt;
  }
  master_.acknowledge(*line);
  const std::optional<int> slave_line =
      *line == CascadeLine ? slave_.deliverable_line() : std::nullopt;
  if (!slave_line) {
    // A request on line 2 itself (an 8-bit card jumpered to IRQ 2) is served on the
    // master's own vector.
    return static_cast<std::uint8_t>(master_.vector_base() + *line);
  }
  slave_.acknowledge(*slave_line);
  return static_cast<std::uint8_t>(slave_.vector_base() + *slave_line);
}

}  // namespace pc
