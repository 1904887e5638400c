/*
 * Drives the master and slave interrupt controllers as a processor would: raise lines, take the
 * next vector with acknowledge_pending, then end the service through the command ports. Master
 * lines give vectors from 0x08 and slave lines from 0x70, and a line in service holds back itself
 * and lower priorities until its end of interrupt.
 */
#include "pc/pic8259.h"

#include <gtest/gtest.h>

namespace {

using pc::InterruptControllers;

class PicTest : public ::testing::Test {
 protected:
  PicTest() {
    pics.register_ports(bus);
    // A mask of zero opens all eight lines of a chip, so the tests begin with nothing held back.
    bus.out(InterruptControllers::MasterDataPort, 0x00);
    bus.out(InterruptControllers::SlaveDataPort, 0x00);
  }
  void eoi_master() { bus.out(InterruptControllers::MasterCommandPort, 0x20); }
  void eoi_slave() { bus.out(InterruptControllers::SlaveCommandPort, 0x20); }

  pc::PortBus bus;
  InterruptControllers pics;
};

TEST_F(PicTest, HigherPriorityFirstAndLowerWaitsForEoi) {
  pics.request(5);
  pics.request(1);
  EXPECT_EQ(pics.acknowledge_pending(), 0x09);
  // IRQ 1 in service blocks IRQ 5 until its end of interrupt.
  EXPECT_FALSE(pics.acknowledge_pending());
  eoi_master();
  EXPECT_EQ(pics.acknowledge_pending(), 0x0D);
  EXPECT_FALSE(pics.acknowledge_pending());
}

TEST_F(PicTest, HigherPriorityNestsInsideLower) {
  pics.request(5);
  EXPECT_EQ(pics.acknowledge_pending(), 0x0D);
  pics.request(1);
  EXPECT_EQ(pics.acknowledge_pending(), 0x09);
  // Non-specific EOI ends the highest in service: IRQ 1, then IRQ 5.
  eoi_master();
  EXPECT_EQ(pics.master().in_service(), 0x20);
  eoi_master();
  EXPECT_EQ(pics.master().in_service(), 0x00);
}

// A set mask bit hides the request without dropping it: bit 5 is 0x20, and clearing it lets the
// earlier request through.
TEST_F(PicTest, MaskedRequestWaitsUntilUnmasked) {
  bus.out(InterruptControllers::MasterDataPort, 0x20);
  pics.request(5);
  EXPECT_FALSE(pics.has_pending());
  EXPECT_EQ(bus.in(InterruptControllers::MasterDataPort), 0x20);
  bus.out(InterruptControllers::MasterDataPort, 0x00);
  EXPECT_EQ(pics.acknowledge_pending(), 0x0D);
}

TEST_F(PicTest, SlaveLinesCascadeThroughIrq2) {
  pics.request(10);
  EXPECT_EQ(pics.acknowledge_pending(), 0x72);
  EXPECT_EQ(pics.master().in_service(), 0x04);
  EXPECT_EQ(pics.slave().in_service(), 0x04);
  // The slave's request sits at the priority of IRQ 2: IRQ 1 still gets in, IRQ 3 does not.
  pics.request(3);
  EXPECT_FALSE(pics.acknowledge_pending());
  pics.request(1);
  EXPECT_EQ(pics.acknowledge_pending(), 0x09);
  // The master needs two ends of interrupt, for IRQ 1 and then for the cascade; only after the
  // second can the waiting IRQ 3 be served.
  eoi_master();
  eoi_slave();
  eoi_master();
  EXPECT_EQ(pics.acknowledge_pending(), 0x0B);
}

TEST_F(PicTest, MaskedCascadeHoldsBackSlave) {
  bus.out(InterruptControllers::MasterDataPort, 0x04);
  pics.request(10);
  EXPECT_FALSE(pics.has_pending());
  bus.out(InterruptControllers::MasterDataPort, 0x00);
  bus.out(InterruptControllers::SlaveDataPort, 0x04);
  EXPECT_FALSE(pics.has_pending());
}

TEST_F(PicTest, Ocw3SelectsRegisterRead) {
  pics.request(5);
  EXPECT_EQ(bus.in(InterruptControllers::MasterCommandPort), 0x20);  // IRR
  // Acknowledging moves bit 5 from the request register to the in-service register.
  pics.acknowledge_pending();
  bus.out(InterruptControllers::MasterCommandPort, 0x0B);
  EXPECT_EQ(bus.in(InterruptControllers::MasterCommandPort), 0x20);  // ISR
  bus.out(InterruptControllers::MasterCommandPort, 0x0A);
  EXPECT_EQ(bus.in(InterruptControllers::MasterCommandPort), 0x00);  // IRR again
}

}  // namespace

namespace {

TEST_F(PicTest, RequestOnLine2ItselfIsServedOnTheMasterVector) {
  pics.request(2);
  EXPECT_EQ(pics.acknowledge_pending(), 0x0A);
  EXPECT_EQ(pics.slave().in_service(), 0x00);
}

}  // namespace
