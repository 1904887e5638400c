#pragma once

#include <cstdint>

// The Sound Blaster 16 as the program programs it: its ports, the DSP commands it sends and the
// mixer registers it reads and writes.
namespace audio {

// Port offsets from the card's base.
inline constexpr std::uint16_t MixerIndexPort = 0x04;
inline constexpr std::uint16_t MixerDataPort = 0x05;
inline constexpr std::uint16_t DspResetPort = 0x06;
inline constexpr std::uint16_t DspReadDataPort = 0x0A;
inline constexpr std::uint16_t DspWritePort = 0x0C;  // read: write-buffer status
inline constexpr std::uint16_t DspReadStatusPort = 0x0E;

// DSP commands, and the bytes that go with them.
inline constexpr std::uint8_t DspResetAnswer = 0xAA;
inline constexpr std::uint8_t DspSetOutputRate = 0x41;
inline constexpr std::uint8_t DspSetInputRate = 0x42;
inline constexpr std::uint8_t DspSingleCycleOutput8 = 0xC0;
inline constexpr std::uint8_t DspSingleCycleInput8 = 0xC8;
inline constexpr std::uint8_t DspAutoInitInput8 = 0xCE;
inline constexpr std::uint8_t DspModeMonoUnsigned = 0x00;  // the mode byte of a transfer
inline constexpr std::uint8_t DspPauseDma8 = 0xD0;
inline constexpr std::uint8_t DspExitAutoInit8 = 0xDA;
inline constexpr std::uint8_t DspGetVersion = 0xE1;

// Mixer registers.
inline constexpr std::uint8_t MixerReset = 0x00;  // any value written resets the mixer
inline constexpr std::uint8_t MixerCdLeft = 0x36;
inline constexpr std::uint8_t MixerCdRight = 0x37;
inline constexpr std::uint8_t MixerLineLeft = 0x38;
inline constexpr std::uint8_t MixerLineRight = 0x39;
inline constexpr std::uint8_t MixerMicrophone = 0x3A;
inline constexpr std::uint8_t MixerOutputSwitches = 0x3C;
inline constexpr std::uint8_t MixerInputSwitchesLeft = 0x3D;
inline constexpr std::uint8_t MixerInputSwitchesRight = 0x3E;
inline constexpr std::uint8_t MixerInputGainLeft = 0x3F;
inline constexpr std::uint8_t MixerInputGainRight = 0x40;
inline constexpr std::uint8_t MixerOutputGainLeft = 0x41;
inline constexpr std::uint8_t MixerOutputGainRight = 0x42;
inline constexpr std::uint8_t MixerMicrophoneGainControl = 0x43;
inline constexpr std::uint8_t MixerInterruptSetup = 0x80;
inline constexpr std::uint8_t MixerDmaSetup = 0x81;

// Output switches value that keeps every input off the output.
inline constexpr std::uint8_t NoInputsToOutput = 0x00;

}  // namespace audio
