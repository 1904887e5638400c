#pragma once

#include <cstdint>

// The VGA registers as the program programs them.
namespace console {

inline constexpr std::uint16_t SequencerIndexPort = 0x3C4;
inline constexpr std::uint16_t SequencerDataPort = 0x3C5;
inline constexpr std::uint16_t GraphicsIndexPort = 0x3CE;
inline constexpr std::uint16_t GraphicsDataPort = 0x3CF;
inline constexpr std::uint16_t InputStatusPort = 0x3DA;

inline constexpr std::uint8_t MapMaskRegister = 2;       // sequencer: the planes a write changes
inline constexpr std::uint8_t ReadMapRegister = 4;       // graphics controller: the plane read
inline constexpr std::uint8_t GraphicsModeRegister = 5;  // graphics controller: write and read mode
inline constexpr std::uint8_t VerticalRetrace = 0x08;    // input status bit

}  // namespace console
