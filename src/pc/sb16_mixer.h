#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>

#include "pc/port_bus.h"
#include "pc/sb16_config.h"

namespace pc {

enum class MixerRegister : std::uint8_t {
  Reset = 0x00,
  MasterLeft = 0x30,
  VoiceLeft = 0x32,
  CdLeft = 0x36,
  CdRight = 0x37,
  LineLeft = 0x38,
  LineRight = 0x39,
  Microphone = 0x3A,
  OutputSwitches = 0x3C,
  InputSwitchesLeft = 0x3D,
  InputSwitchesRight = 0x3E,
  InputGainLeft = 0x3F,
  InputGainRight = 0x40,
  OutputGainLeft = 0x41,
  OutputGainRight = 0x42,
  MicrophoneGainControl = 0x43,
  LastVolumeRegister = 0x47,
  InterruptSetup = 0x80,
  DmaSetup = 0x81,
};

// One sample frame of the card's three inputs.
struct InputSamples {
  std::uint8_t line = 0x80;
  std::uint8_t cd = 0x80;
  std::uint8_t microphone = 0x80;
};

// The CT1745 mixer: an index port and a data port. Registers 0x00 to 0x47 hold their values,
// and a write to 0x00 puts them back to the power-on defaults. 0x80 and 0x81 report the IRQ
// and DMA jumpers and take writes as the card does; reset leaves them alone.
// The signal path: the input switches choose what reaches the ADC and the output switches what
// reaches the output, beside DSP playback; volumes step 2 dB, gains are x1, x2, x4, x8.
// Differences from the chip: the legacy SB Pro registers (0x04, 0x22, ...) are plain storage
// and do not alias the SB16 registers; the inputs are mono, so a source counts once in a
// channel whichever of its left and right switch bits are set, and the ADC and the output are
// the mean of their two channels; levels are calibrated so that volume 28 with gain x8 (and
// master and voice at their power-on 24) passes samples through unchanged.
class Sb16Mixer {
 public:
  static constexpr std::size_t VolumeRegisters = 0x48;

  explicit Sb16Mixer(const Sb16Config& config);
  void register_ports(PortBus& bus);

  std::uint8_t reg(MixerRegister r) const;
  std::uint8_t reg(std::uint8_t index) const;

  // Called before a write takes effect, so that the sample clock can first bring the card up to
  // the present under the old settings.
  void set_before_change(std::function<void()> listener) { before_change_ = std::move(listener); }

  void write_index(std::uint8_t value) { index_ = value; }
  std::uint8_t read_data();
  void write_data(std::uint8_t value);

  static std::array<std::uint8_t, VolumeRegisters> power_on_defaults();

  std::uint8_t adc_sample(const InputSamples& inputs);
  std::uint8_t output_sample(const InputSamples& inputs, std::uint8_t dsp_playback);

 private:
  // Per channel (left, right) and source (line, CD, microphone): the factor a deviation from
  // silence is scaled by, zero where the switch is off.
  using SourceFactors = std::array<std::array<double, 3>, 2>;
  struct Path {
    SourceFactors adc{};
    SourceFactors output{};
    std::array<double, 2> dsp{};
  };
  void recompute_path();
  const Path& path();
  static double mixed_deviation(const InputSamples& inputs, const SourceFactors& factors);

  Sb16Config config_;
  std::uint8_t index_ = 0;
  std::array<std::uint8_t, VolumeRegisters> volumes_;
  std::uint8_t interrupt_setup_;
  std::uint8_t dma_setup_;
  Path path_;
  bool path_stale_ = true;
  std::function<void()> before_change_;
};

}  // namespace pc
