#include "pc/sb16_mixer.h"

#include <gtest/gtest.h>

namespace {

class MixerTest : public ::testing::Test {
 protected:
  void make(pc::Sb16Config config) {
    mixer = std::make_unique<pc::Sb16Mixer>(config);
    mixer->register_ports(bus);
    base = config.base_port;
  }
  std::uint8_t read(std::uint8_t reg) {
    bus.out(static_cast<std::uint16_t>(base + 4), reg);
    return bus.in(static_cast<std::uint16_t>(base + 5));
  }
  void write(std::uint8_t reg, std::uint8_t value) {
    bus.out(static_cast<std::uint16_t>(base + 4), reg);
    bus.out(static_cast<std::uint16_t>(base + 5), value);
  }

  pc::PortBus bus;
  std::unique_ptr<pc::Sb16Mixer> mixer;
  std::uint16_t base = 0;
};

TEST_F(MixerTest, PowerOnDefaults) {
  make({});
  const std::pair<std::uint8_t, std::uint8_t> expected[] = {
      {0x04, 0xCC}, {0x22, 0xCC}, {0x30, 0xC0}, {0x33, 0xC0}, {0x36, 0x00}, {0x3A, 0x00},
      {0x3C, 0x1F}, {0x3D, 0x15}, {0x3E, 0x0B}, {0x3F, 0x00}, {0x43, 0x00}, {0x47, 0x80}};
  for (const auto& [reg, value] : expected) {
    EXPECT_EQ(read(reg), value) << std::hex << int{reg};
  }
}

TEST_F(MixerTest, WriteToRegisterZeroRestoresDefaultsButNotResources) {
  make({});
  write(0x36, 0xE0);
  write(0x3C, 0x06);
  write(0x47, 0x10);
  write(0x80, 0x08);
  write(0x00, 0x55);
  EXPECT_EQ(read(0x36), 0x00);
  EXPECT_EQ(read(0x3C), 0x1F);
  EXPECT_EQ(read(0x47), 0x80);
  EXPECT_EQ(read(0x80), 0x08);
}

TEST_F(MixerTest, ResourceRegistersReportTheJumpers) {
  const struct {
    std::uint8_t irq;
    std::uint8_t dma;
    std::uint8_t interrupt_setup;
    std::uint8_t dma_setup;
  } cases[] = {{2, 0, 0x01, 0x21}, {5, 1, 0x02, 0x22}, {7, 3, 0x04, 0x28}, {10, 1, 0x08, 0x22}};
  for (const auto& c : cases) {
    pc::Sb16Config config;
    config.base_port = 0x240;
    config.irq = c.irq;
    config.dma8 = c.dma;
    make(config);
    EXPECT_EQ(read(0x80), c.interrupt_setup) << int{c.irq};
    EXPECT_EQ(read(0x81), c.dma_setup) << int{c.dma};
  }
}

// The CD routed as the program routes it at start-up: level 28 on both channels, input and
// output gain x8, CD to the ADC and to the output; master and voice at their power-on level.
class MixerPathTest : public MixerTest {
 protected:
  MixerPathTest() {
    make({});
    route_cd();
  }
  void route_cd() {
    write(0x00, 0x00);
    write(0x36, 28 << 3);
    write(0x37, 28 << 3);
    write(0x3D, 0x04);
    write(0x3E, 0x02);
    write(0x3C, 0x06);
    for (const int gain : {0x3F, 0x40, 0x41, 0x42}) {
      write(static_cast<std::uint8_t>(gain), 0xC0);
    }
  }
  std::uint8_t adc(std::uint8_t cd) { return mixer->adc_sample({0x80, cd, 0x80}); }
  std::uint8_t out(std::uint8_t cd, std::uint8_t playback) {
    return mixer->output_sample({0x80, cd, 0x80}, playback);
  }
};

TEST_F(MixerPathTest, StartUpSettingsPassEverySampleThroughUnchanged) {
  for (int sample = 0; sample <= 255; ++sample) {
    const auto s = static_cast<std::uint8_t>(sample);
    ASSERT_EQ(adc(s), s);
    ASSERT_EQ(out(s, 0x80), s);
    ASSERT_EQ(mixer->output_sample({0x80, 0x80, 0x80}, s), s) << "playback alone";
  }
}

TEST_F(MixerPathTest, LevelsScaleAroundSilenceRoundedAndClipped) {
  const struct {
    std::uint8_t reg;
    std::uint8_t value;
    std::uint8_t in;
    std::uint8_t adc;
  } cases[] = {
      {0x36, 27 << 3, 0x80 + 100, 0x80 + 90},   // -2 dB on one channel of two: mean of 0.79 and 1
      {0x3F, 0x80, 0x80 + 100, 0x80 + 75},      // gain x4 on the left: (0.5 + 1) / 2
      {0x3D, 0x00, 0x80 + 100, 0x80 + 50},      // the left input switch off
      {0x3A, 31 << 3, 0x80 + 100, 0x80 + 100},  // the microphone's level: not routed
  };
  for (const auto& c : cases) {
    route_cd();
    write(c.reg, c.value);
    EXPECT_EQ(adc(c.in), c.adc) << std::hex << int{c.reg};
  }
  route_cd();
  // +6 dB on both channels doubles the deviation, and clips.
  write(0x36, 31 << 3);
  write(0x37, 31 << 3);
  EXPECT_EQ(adc(0x80 + 20), 0x80 + 40);
  EXPECT_EQ(adc(0x80 + 100), 255);
  EXPECT_EQ(adc(0x80 - 100), 0);
}

TEST_F(MixerPathTest, OutputSwitchesChooseWhatIsHeardBesidePlayback) {
  write(0x3C, 0x00);
  EXPECT_EQ(out(0x80 + 60, 0x80), 0x80);
  EXPECT_EQ(out(0x80 + 60, 0x80 - 20), 0x80 - 20);
  write(0x3C, 0x06);
  EXPECT_EQ(out(0x80 + 60, 0x80 - 20), 0x80 + 40);
  write(0x30, 0x00);  // master at its lowest, -48 dB: nothing is left of a small signal
  write(0x31, 0x00);
  EXPECT_EQ(out(0x80 + 60, 0x80), 0x80);
}

}  // namespace
