#pragma once

#include <cstdint>

namespace audio {

// Port offsets from the card's base.
inline constexpr std::uint16_t MixerIndexPort = 0x04;
inline constexpr std::uint16_t MixerDataPort = 0x05;
inline constexpr std::uint16_t DspResetPort = 0x06;
inline constexpr std::uint16_t DspReadDataPort = 0x0A;
inline constexpr std::uint16_t DspWritePort = 0x0C;  // read: write-buffer status
inline constexpr std::uint16_t DspReadStatusPort = 0x0E;

inline constexpr std::uint8_t DspResetAnswer = 0xAA;
inline constexpr std::uint8_t DspGetVersion = 0xE1;

// The card at sb_base_port.
bool dsp_reset();
void dsp_write(std::uint8_t value);
std::uint8_t dsp_read();
std::uint8_t mixer_read(std::uint8_t reg);
void mixer_write(std::uint8_t reg, std::uint8_t value);

}  // namespace audio
