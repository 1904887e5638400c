#include "pc/vga.h"

#include <array>

namespace pc {

Vga::Vga(Memory& memory, Clock& clock) : memory_(memory), clock_(clock) {}

void Vga::register_ports(PortBus& bus) {
  static constexpr std::array<PortEntry<Vga>, 1> Table{{
      {InputStatusPort, &Vga::read_input_status, nullptr},
  }};
  bus.register_ports<Vga>(0, *this, Table);
}

std::uint8_t Vga::read_input_status() {
  if (clock_.mode() == ClockMode::Virtual) {
    clock_.advance_to(clock_.now() + StatusPollStep);
  }
  const bool in_retrace = clock_.now() % FramePeriod < RetraceLength;
  return in_retrace ? VerticalRetraceBit : 0;
}

}  // namespace pc
