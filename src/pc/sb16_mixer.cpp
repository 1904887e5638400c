/*
 * Turns port writes into register values, and those into the factors that scale one sample frame.
 * The index port picks a register, which stays picked for further reads and writes of the data
 * port. A data write marks the cached factors stale and the next mixed sample works them out
 * again, so the powers of ten are not computed for every frame. Samples are unsigned bytes around
 * 0x80: mixing subtracts that midpoint, sums both channels in floating point, halves the sum, then
 * rounds and clamps once at the end.
 */
#include "pc/sb16_mixer.h"

#include <algorithm>
#include <cmath>

namespace pc {

namespace {

constexpr std::size_t Left = 0;
constexpr std::size_t Right = 1;
constexpr std::size_t Line = 0;
constexpr std::size_t Cd = 1;
constexpr std::size_t Microphone = 2;
constexpr int UnityInputVolume = 28;   // with gain x8
constexpr int UnityMasterVolume = 24;  // the power-on master and voice level
constexpr double UnityGain = 8.0;
constexpr double DecibelsPerStep = 2.0;
constexpr int Silence = 0x80;

// Switch bits, the same in the output (0x3C) and both input (0x3D, 0x3E) registers.
constexpr std::uint8_t MicrophoneBit = 0x01;
constexpr std::uint8_t CdRightBit = 0x02;
constexpr std::uint8_t CdLeftBit = 0x04;
constexpr std::uint8_t LineRightBit = 0x08;
constexpr std::uint8_t LineLeftBit = 0x10;

// The volume is the top five bits, 0 to 31, and the factor is 1.0 at `unity`. For a master
// register of 0xC0, 0xC0 >> 3 = 24 gives 1.0; 0xB8 gives 23, which is -2 dB or about 0.79. Volume
// 0 is not a mute: against a unity of 28 it is -56 dB, a factor of about 0.0016.
double volume_factor(std::uint8_t reg, int unity) {
  const int volume = reg >> 3;
  return std::pow(10.0, DecibelsPerStep * (volume - unity) / 20.0);
}

// The top two bits give a shift of 0 to 3, so the result runs from 1/8 (x1) to 1.0 (x8) and a gain
// never raises a level above its calibrated one.
double gain_factor(std::uint8_t reg) {
  return static_cast<double>(1 << (reg >> 6)) / UnityGain;
}

// The clamp must come before the narrowing cast, or loud sums would wrap round: a deviation of
// +200 makes 328, which is held at 255.
std::uint8_t to_sample(double deviation) {
  return static_cast<std::uint8_t>(std::clamp<long>(std::lround(deviation) + Silence, 0, 255));
}

constexpr std::uint8_t UnknownRegister = 0xFF;
constexpr std::uint8_t Dma16Channel5 = 0x20;

std::uint8_t interrupt_setup_bits(std::uint8_t irq) {
  switch (irq) {
    case 2:
      return 0x01;
    case 5:
      return 0x02;
    case 7:
      return 0x04;
    case 10:
      return 0x08;
    default:
      return 0x00;
  }
}

// Bit n stands for channel n; a channel that is not listed sets no bit.
std::uint8_t dma_setup_bits(std::uint8_t channel) {
  switch (channel) {
    case 0:
      return 0x01;
    case 1:
      return 0x02;
    case 3:
      return 0x08;
    default:
      return 0x00;
  }
}

}  // namespace

// Registers not set here start at zero. For the line, CD and microphone volumes and the gains that
// means -56 dB and x1, so even a full-scale input rounds to silence until the program raises them.
std::array<std::uint8_t, Sb16Mixer::VolumeRegisters> Sb16Mixer::power_on_defaults() {
  std::array<std::uint8_t, VolumeRegisters> r{};
  r[0x04] = 0xCC;  // legacy voice
  r[0x22] = 0xCC;  // legacy master
  r[0x26] = 0xCC;  // legacy MIDI
  for (std::uint8_t i = 0x30; i <= 0x35; ++i) {
    // 0xC0 >> 3 is 24, the unity level for master and voice, so DSP playback passes unchanged
    // after a reset.
    r[i] = 0xC0;  // master, voice and MIDI, left and right
  }
  r[0x3C] = 0x1F;  // output switches: line, CD and microphone on
  r[0x3D] = 0x15;  // input switches left: MIDI left, line left, CD left, microphone
  r[0x3E] = 0x0B;  // input switches right: MIDI right, line right, CD right, microphone
  for (std::uint8_t i = 0x44; i <= 0x47; ++i) {
    r[i] = 0x80;  // treble and bass flat
  }
  return r;
}

Sb16Mixer::Sb16Mixer(const Sb16Config& config)
    : config_(config),
      volumes_(power_on_defaults()),
      interrupt_setup_(interrupt_setup_bits(config.irq)),
      dma_setup_(static_cast<std::uint8_t>(dma_setup_bits(config.dma8) | Dma16Channel5)) {}

void Sb16Mixer::register_ports(PortBus& bus) {
  static constexpr std::array<PortEntry<Sb16Mixer>, 2> Table{{
      {static_cast<std::uint16_t>(Sb16Port::MixerIndex), nullptr, &Sb16Mixer::write_index},
      {static_cast<std::uint16_t>(Sb16Port::MixerData), &Sb16Mixer::read_data,
       &Sb16Mixer::write_data},
  }};
  bus.register_ports<Sb16Mixer>(config_.base_port, *this, Table);
}

std::uint8_t Sb16Mixer::reg(MixerRegister r) const {
  return reg(static_cast<std::uint8_t>(r));
}

// Indexes between the volume registers and 0x80, and those above 0x81, read as 0xFF. The range
// check comes first because it also guards the array access.
std::uint8_t Sb16Mixer::reg(std::uint8_t index) const {
  if (index < VolumeRegisters) {
    return volumes_[index];
  }
  if (index == static_cast<std::uint8_t>(MixerRegister::InterruptSetup)) {
    return interrupt_setup_;
  }
  if (index == static_cast<std::uint8_t>(MixerRegister::DmaSetup)) {
    return dma_setup_;
  }
  return UnknownRegister;
}

std::uint8_t Sb16Mixer::read_data() {
  return reg(index_);
}

void Sb16Mixer::recompute_path() {
  // A register of a left/right pair, for one channel; a mono register for both.
  const auto pair = [this](MixerRegister left, std::size_t channel) {
    // Relies on the right register directly following the left one and on Left and Right being 0
    // and 1: InputSwitchesLeft, 0x3D, plus Right is 0x3E.
    return volumes_[static_cast<std::size_t>(left) + channel];
  };
  const auto mono = [this](MixerRegister r) { return volumes_[static_cast<std::size_t>(r)]; };
  for (const std::size_t channel : {Left, Right}) {
    const std::uint8_t cd_bit = channel == Left ? CdLeftBit : CdRightBit;
    const std::uint8_t line_bit = channel == Left ? LineLeftBit : LineRightBit;
    const std::array<double, 3> volume{
        volume_factor(pair(MixerRegister::LineLeft, channel), UnityInputVolume),
        volume_factor(pair(MixerRegister::CdLeft, channel), UnityInputVolume),
        volume_factor(mono(MixerRegister::Microphone), UnityInputVolume)};
    const double master =
        volume_factor(pair(MixerRegister::MasterLeft, channel), UnityMasterVolume);
    const double input_gain = gain_factor(pair(MixerRegister::InputGainLeft, channel));
    const double output_gain = gain_factor(pair(MixerRegister::OutputGainLeft, channel));
    const auto routed = [](std::uint8_t switches, std::uint8_t bits) {
      return (switches & bits) != 0 ? 1.0 : 0.0;
    };
    // A mono source reaches a channel through either of its switch bits.
    const std::uint8_t input_switches = pair(MixerRegister::InputSwitchesLeft, channel);
    // Each ADC channel has a switch register of its own, and either side's bit lets the source in
    // at the same factor. Setting both bits does not double it.
    const std::array<double, 3> adc_routed{routed(input_switches, LineLeftBit | LineRightBit),
                                           routed(input_switches, CdLeftBit | CdRightBit),
                                           routed(input_switches, MicrophoneBit)};
    const std::uint8_t output_switches = mono(MixerRegister::OutputSwitches);
    // Both output channels share one switch register, so here only the channel's own bit counts
    // for line and CD. The microphone has a single bit for both.
    const std::array<double, 3> output_routed{routed(output_switches, line_bit),
                                              routed(output_switches, cd_bit),
                                              routed(output_switches, MicrophoneBit)};
    for (const std::size_t source : {Line, Cd, Microphone}) {
      // The ADC path leaves out the master volume, so turning the output down does not change what
      // is recorded.
      path_.adc[channel][source] = adc_routed[source] * volume[source] * input_gain;
      path_.output[channel][source] = output_routed[source] * volume[source] * output_gain * master;
    }
    // DSP playback has no switch and no gain stage; only the voice and master volumes scale it.
    path_.dsp[channel] =
        volume_factor(pair(MixerRegister::VoiceLeft, channel), UnityMasterVolume) * master;
  }
  path_stale_ = false;
}

// Mixing must get its factors through here, not from path_ directly, or it could use those from
// before the last register write.
const Sb16Mixer::Path& Sb16Mixer::path() {
  if (path_stale_) {
    recompute_path();
  }
  return path_;
}

// Returns the sum of both channels, so callers halve it for the mean. A line sample of 0x90
// deviates by 16; with factor 1 on the left and 0 on the right the sum is 16, and the result after
// halving is 0x88.
double Sb16Mixer::mixed_deviation(const InputSamples& inputs, const SourceFactors& factors) {
  const std::array<int, 3> deviation{inputs.line - Silence, inputs.cd - Silence,
                                     inputs.microphone - Silence};
  double sum = 0;
  for (const std::size_t channel : {Left, Right}) {
    for (const std::size_t source : {Line, Cd, Microphone}) {
      sum += deviation[source] * factors[channel][source];
    }
  }
  return sum;
}

std::uint8_t Sb16Mixer::adc_sample(const InputSamples& inputs) {
  return to_sample(mixed_deviation(inputs, path().adc) / 2);
}

std::uint8_t Sb16Mixer::output_sample(const InputSamples& inputs, std::uint8_t dsp_playback) {
  const Path& mix = path();
  double sum = mixed_deviation(inputs, mix.output);
  for (const std::size_t channel : {Left, Right}) {
    sum += (dsp_playback - Silence) * mix.dsp[channel];
  }
  return to_sample(sum / 2);
}

// The listener runs before anything changes, the stale mark included. If it mixes samples, path()
// may clear path_stale_ using the old registers; marking it stale earlier would lose the mark and
// leave the old factors in use after the write.
void Sb16Mixer::write_data(std::uint8_t value) {
  if (before_change_) {
    before_change_();
  }
  path_stale_ = true;
  // The value written to the reset register is ignored, and index_ keeps pointing at it. Writes to
  // an index that no branch matches are dropped.
  if (index_ == static_cast<std::uint8_t>(MixerRegister::Reset)) {
    volumes_ = power_on_defaults();
  } else if (index_ < VolumeRegisters) {
    volumes_[index_] = value;
  } else if (index_ == static_cast<std::uint8_t>(MixerRegister::InterruptSetup)) {
    interrupt_setup_ = value;
  } else if (index_ == static_cast<std::uint8_t>(MixerRegister::DmaSetup)) {
    dma_setup_ = value;
  }
}

}  // namespace pc
