#pragma once

#include <cstdint>

// The two 8259 interrupt controllers as the program addresses them.
namespace audio {

inline constexpr std::uint16_t MasterCommandPort = 0x20;
inline constexpr std::uint16_t MasterMaskPort = 0x21;
inline constexpr std::uint16_t SlaveCommandPort = 0xA0;
inline constexpr std::uint16_t SlaveMaskPort = 0xA1;
inline constexpr std::uint8_t NonSpecificEndOfInterrupt = 0x20;

}  // namespace audio
