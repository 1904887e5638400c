/*
 * Programs the DMA controller through its I/O ports as a driver would, then moves single bytes
 * from the device's side with write_to_memory and read_from_memory. A byte moves when the channel
 * is unmasked and programmed for that direction; otherwise the call reports failure and memory
 * keeps its contents.
 */
#include "pc/dma8237.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class DmaTest : public ::testing::Test {
 protected:
  DmaTest() { dma.register_ports(bus); }

  // Channel 3 (ports 0x06, 0x07, page 0x82) as a driver programs it.
  void program(std::uint8_t mode, std::uint32_t address, std::uint16_t count_minus_one) {
    // Masked first so that no byte can move while address and count are half set.
    bus.out(0x0A, 0x07);  // mask
    bus.out(0x0C, 0x00);  // the flip-flop to the low byte
    bus.out(0x0B, mode);
    bus.out(0x06, static_cast<std::uint8_t>(address & 0xFF));
    bus.out(0x06, static_cast<std::uint8_t>((address >> 8) & 0xFF));
    bus.out(0x82, static_cast<std::uint8_t>(address >> 16));
    // The two address writes have brought the flip-flop back to the low byte, so the count needs
    // no second reset.
    bus.out(0x07, static_cast<std::uint8_t>(count_minus_one & 0xFF));
    bus.out(0x07, static_cast<std::uint8_t>(count_minus_one >> 8));
    bus.out(0x0A, 0x03);  // unmask
  }

  pc::PortBus bus;
  pc::Memory memory;
  // Declared after memory, which its initialiser uses: members are built in declaration order.
  pc::Dma8237 dma{memory};
};

TEST_F(DmaTest, SingleCycleWritesCountPlusOneBytesThenMasksItself) {
  // A programmed count of 3 moves 4 bytes, to 0x2FFFE, 0x2FFFF, 0x20000 and 0x20001.
  program(0x47, 0x2FFFE, 3);  // single mode, write to memory, channel 3
  for (std::uint8_t value = 1; value <= 4; ++value) {
    EXPECT_TRUE(dma.write_to_memory(3, value));
  }
  EXPECT_FALSE(dma.write_to_memory(3, 5)) << "masked at terminal count";
  // The address wraps inside its 64 KiB page; the page register does not count.
  EXPECT_EQ(*memory.at(0x2FFFE), 1);
  EXPECT_EQ(*memory.at(0x2FFFF), 2);
  EXPECT_EQ(*memory.at(0x20000), 3);
  EXPECT_EQ(*memory.at(0x20001), 4);
  EXPECT_EQ(bus.in(0x08) & 0x08, 0x08) << "terminal count of channel 3";
  EXPECT_EQ(bus.in(0x08) & 0x08, 0x00) << "reading the status clears it";
}

TEST_F(DmaTest, AutoInitialiseStartsAgainAtTheBaseAndKeepsGoing) {
  program(0x5B, 0x30000, 2);  // auto-initialise, read from memory, channel 3
  for (std::uint8_t i = 0; i < 3; ++i) {
    *memory.at(0x30000 + i) = static_cast<std::uint8_t>(0xA0 + i);
  }
  std::vector<std::uint8_t> read;
  // A count of 2 gives rounds of 3 bytes, so 7 reads make two rounds and start a third. A refused
  // read would show up as 0.
  for (int i = 0; i < 7; ++i) {
    read.push_back(dma.read_from_memory(3).value_or(0));
  }
  EXPECT_EQ(read, (std::vector<std::uint8_t>{0xA0, 0xA1, 0xA2, 0xA0, 0xA1, 0xA2, 0xA0}));
  EXPECT_FALSE(dma.masked(3));
}

TEST_F(DmaTest, NothingMovesMaskedOrTheOtherWay) {
  program(0x47, 0x30000, 9);
  EXPECT_FALSE(dma.read_from_memory(3).has_value()) << "programmed to write memory";
  bus.out(0x0A, 0x07);
  EXPECT_FALSE(dma.write_to_memory(3, 1));
  EXPECT_FALSE(dma.write_to_memory(1, 1)) << "an unprogrammed channel is masked";
  EXPECT_EQ(*memory.at(0x30000), 0);
}

TEST_F(DmaTest, AddressAndCountReadBackThroughTheFlipFlop) {
  program(0x47, 0x41234, 0x0456);
  // One byte moves the address from 0x1234 to 0x1235 and the count from 0x0456 to 0x0455.
  dma.write_to_memory(3, 0);
  bus.out(0x0C, 0x00);
  const int address = bus.in(0x06) | (bus.in(0x06) << 8);
  const int count = bus.in(0x07) | (bus.in(0x07) << 8);
  EXPECT_EQ(address, 0x1235);
  EXPECT_EQ(count, 0x0455);
  EXPECT_EQ(dma.current_address(3), 0x41235U);
}

}  // namespace
