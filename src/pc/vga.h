#pragma once

#include <cstdint>

#include "pc/clock.h"
#include "pc/memory.h"
#include "pc/port_bus.h"
#include "pc/screen_snapshot.h"

namespace pc {

// The colour text screen at physical 0xB8000 and the input status register. Mode 3 only; the
// graphics planes come with the program's graphics screen.
class Vga {
 public:
  static constexpr std::uint32_t TextBufferAddress = 0xB8000;
  static constexpr std::uint16_t InputStatusPort = 0x3DA;
  static constexpr std::uint8_t VerticalRetraceBit = 0x08;
  static constexpr Nanoseconds FramePeriod = NanosecondsPerSecond / 70;
  static constexpr Nanoseconds RetraceLength = 64'000;  // two of the 449 scan lines
  // In virtual time each status read lets time move this much, so a retrace wait ends.
  static constexpr Nanoseconds StatusPollStep = 20'000;

  Vga(Memory& memory, Clock& clock);
  void register_ports(PortBus& bus);

  std::uint8_t* text_buffer() { return memory_.at(TextBufferAddress); }
  std::uint8_t read_input_status();

 private:
  Memory& memory_;
  Clock& clock_;
};

}  // namespace pc
