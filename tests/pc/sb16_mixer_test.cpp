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

}  // namespace
