#include "pc/sb16_mixer.h"

namespace pc {

namespace {

constexpr std::uint8_t UnknownRegister = 0xFF;
constexpr std::uint8_t Dma16Channel5 = 0x20;

std::uint8_t interrupt_setup_bits(std::uint8_t irq) {
  switch (irq) {
    case 2: return 0x01;
    case 5: return 0x02;
    case 7: return 0x04;
    case 10: return 0x08;
    default: return 0x00;
  }
}

std::uint8_t dma_setup_bits(std::uint8_t channel) {
  switch (channel) {
    case 0: return 0x01;
    case 1: return 0x02;
    case 3: return 0x08;
    default: return 0x00;
  }
}

}  // namespace

std::array<std::uint8_t, Sb16Mixer::VolumeRegisters> Sb16Mixer::power_on_defaults() {
  std::array<std::uint8_t, VolumeRegisters> r{};
  r[0x04] = 0xCC;  // legacy voice
  r[0x22] = 0xCC;  // legacy master
  r[0x26] = 0xCC;  // legacy MIDI
  for (std::uint8_t i = 0x30; i <= 0x35; ++i) {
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

std::uint8_t Sb16Mixer::reg(MixerRegister r) const { return reg(static_cast<std::uint8_t>(r)); }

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

std::uint8_t Sb16Mixer::read_data() { return reg(index_); }

void Sb16Mixer::write_data(std::uint8_t value) {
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
