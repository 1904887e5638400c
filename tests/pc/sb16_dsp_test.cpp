#include "pc/sb16_dsp.h"

#include <gtest/gtest.h>

namespace {

constexpr std::uint16_t Base = 0x220;

class DspTest : public ::testing::Test {
 protected:
  DspTest() : dma(memory), dsp(config(), pc::DmaChannel(dma, 1), [this] { ++interrupts; }) {
    dma.register_ports(bus);
    dsp.register_ports(bus);
  }
  static pc::Sb16Config config() {
    pc::Sb16Config c;
    c.dsp_major = 4;
    c.dsp_minor = 5;
    return c;
  }
  void write(std::uint8_t value) {
    while ((bus.in(Base + 0x0C) & 0x80) != 0) {
    }
    bus.out(Base + 0x0C, value);
  }
  bool byte_waiting() { return (bus.in(Base + 0x0E) & 0x80) != 0; }

  pc::PortBus bus;
  pc::Memory memory;
  pc::Dma8237 dma;
  int interrupts = 0;
  pc::Sb16Dsp dsp;
};

TEST_F(DspTest, ResetAnswersAaAfterSomePollsOfTheStatus) {
  bus.out(Base + 0x06, 1);
  bus.out(Base + 0x06, 0);
  int polls = 1;
  while (!byte_waiting()) {
    ++polls;
    ASSERT_LT(polls, 100);
  }
  EXPECT_EQ(polls, pc::Sb16Dsp::ResetAnswerPolls + 1);
  EXPECT_EQ(bus.in(Base + 0x0A), 0xAA);
  EXPECT_FALSE(byte_waiting());
}

TEST_F(DspTest, ReleaseWithoutHoldGivesNoAnswer) {
  bus.out(Base + 0x06, 0);
  for (int i = 0; i < 20; ++i) {
    EXPECT_FALSE(byte_waiting());
  }
}

TEST_F(DspTest, VersionCommandAnswersMajorThenMinor) {
  write(0xE1);
  ASSERT_TRUE(byte_waiting());
  EXPECT_EQ(bus.in(Base + 0x0A), 4);
  EXPECT_EQ(bus.in(Base + 0x0A), 5);
  EXPECT_FALSE(byte_waiting());
}

TEST_F(DspTest, WriteBufferIsBusyForOneReadAfterEachByte) {
  EXPECT_EQ(bus.in(Base + 0x0C) & 0x80, 0);
  bus.out(Base + 0x0C, 0xD0);
  EXPECT_NE(bus.in(Base + 0x0C) & 0x80, 0);
  EXPECT_EQ(bus.in(Base + 0x0C) & 0x80, 0);
}

TEST_F(DspTest, RateCommandsTakeHighByteFirst) {
  for (const std::uint8_t b :
       std::initializer_list<std::uint8_t>{0x41, 0x18, 0x00, 0x42, 0x1F, 0x40}) {
    write(b);
  }
  EXPECT_EQ(dsp.output_rate_hz(), 6144);
  EXPECT_EQ(dsp.input_rate_hz(), 8000);
}

TEST_F(DspTest, ArgumentBytesAreNotTakenAsCommands) {
  // The length byte 0xE1 of a transfer command must not be read as the version command.
  for (const std::uint8_t b : std::initializer_list<std::uint8_t>{0xC8, 0x00, 0xE1, 0x47}) {
    write(b);
  }
  EXPECT_FALSE(byte_waiting());
  write(0xE1);
  EXPECT_TRUE(byte_waiting());
}

TEST_F(DspTest, ResetDropsAHalfSentCommand) {
  write(0x41);
  write(0x18);
  bus.out(Base + 0x06, 1);
  bus.out(Base + 0x06, 0);
  while (!byte_waiting()) {
  }
  EXPECT_EQ(bus.in(Base + 0x0A), 0xAA);
  write(0xE1);
  EXPECT_TRUE(byte_waiting());
  EXPECT_EQ(dsp.output_rate_hz(), 0);
}

TEST(DspArguments, CountsForTheProgramsCommands) {
  const std::pair<std::uint8_t, int> cases[] = {{0x41, 2}, {0x42, 2}, {0xC0, 3}, {0xC8, 3},
                                                {0xCE, 3}, {0xD0, 0}, {0xDA, 0}, {0xE1, 0}};
  for (const auto& [command, count] : cases) {
    EXPECT_EQ(pc::dsp_argument_count(command), count) << int{command};
  }
}

}  // namespace
