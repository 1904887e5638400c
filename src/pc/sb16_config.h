#pragma once

#include <cstdint>

namespace pc {

// How a simulated Sound Blaster 16 is jumpered.
struct Sb16Config {
  std::uint16_t base_port = 0x220;
  std::uint8_t irq = 5;   // 2, 5, 7 or 10
  std::uint8_t dma8 = 1;  // 0, 1 or 3
  std::uint8_t dsp_major = 4;
  std::uint8_t dsp_minor = 13;
};

// The card's port offsets from its base.
enum class Sb16Port : std::uint8_t {
  MixerIndex = 0x04,
  MixerData = 0x05,
  DspReset = 0x06,
  DspReadData = 0x0A,
  DspWrite = 0x0C,  // write: command or data; read: write-buffer status
  DspReadStatus = 0x0E,
};

}  // namespace pc
