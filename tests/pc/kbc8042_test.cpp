#include "pc/kbc8042.h"

#include <gtest/gtest.h>

namespace {

using pc::KeyboardController;

constexpr std::uint8_t OutputFull = 0x01;
constexpr std::uint8_t SystemFlag = 0x04;
constexpr std::uint8_t AcknowledgeBit = 0x80;

// The controller over a real bus, with IRQ 1 and the machine's wake-up counted.
class KeyboardControllerTest : public ::testing::Test {
 protected:
  KeyboardControllerTest() { keyboard.register_ports(bus); }

  std::uint8_t status() { return bus.in(KeyboardController::StatusPort); }
  std::uint8_t data() { return bus.in(KeyboardController::DataPort); }

  pc::PortBus bus;
  int interrupts = 0;
  int wake_ups = 0;
  KeyboardController keyboard{[this] { ++interrupts; }, [this] { ++wake_ups; }};
};

TEST_F(KeyboardControllerTest, AKeyWakesTheMachineAndLoadsAtTheNextServiceWithIrq1) {
  EXPECT_EQ(status(), SystemFlag);
  keyboard.push_scan_code(0x1E);
  EXPECT_EQ(wake_ups, 1);
  EXPECT_EQ(interrupts, 0) << "nothing is loaded before the machine services the controller";
  EXPECT_TRUE(keyboard.has_waiting_codes());
  keyboard.service();
  EXPECT_EQ(interrupts, 1);
  EXPECT_FALSE(keyboard.has_waiting_codes());
  EXPECT_EQ(status(), SystemFlag | OutputFull);
  EXPECT_EQ(data(), 0x1E);
  EXPECT_EQ(status(), SystemFlag);
}

// Codes typed faster than the program reads them wait in the queue: an unread code is never
// overwritten, and the next one loads, with its own IRQ 1, only once port 0x60 was read.
TEST_F(KeyboardControllerTest, TheNextCodeLoadsOnlyAfterTheProgramReadThePrevious) {
  for (const std::uint8_t code : std::initializer_list<std::uint8_t>{0x1E, 0x9E, 0x30}) {
    keyboard.push_scan_code(code);
  }
  keyboard.service();
  keyboard.service();
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(data(), 0x1E);
  EXPECT_EQ(data(), 0x1E) << "a second read finds the same code: nothing loaded meanwhile";
  EXPECT_EQ(interrupts, 1);
  keyboard.service();
  EXPECT_EQ(interrupts, 2);
  EXPECT_EQ(data(), 0x9E);
  keyboard.service();
  EXPECT_EQ(interrupts, 3);
  EXPECT_EQ(data(), 0x30);
  keyboard.service();
  EXPECT_EQ(interrupts, 3) << "the queue is empty";
  EXPECT_EQ(status(), SystemFlag);
}

// The BIOS handler's acknowledge pulse on port 0x61 (bit 7 up, then down) is kept as written;
// it neither frees the output buffer nor loads the next code: only the read of port 0x60 does.
TEST_F(KeyboardControllerTest, TheAcknowledgePulseOnPortBLeavesTheOutputBufferAlone) {
  keyboard.push_scan_code(0x1E);
  keyboard.push_scan_code(0x9E);
  keyboard.service();
  bus.out(KeyboardController::ControlPortB, 0x03);
  const std::uint8_t control = bus.in(KeyboardController::ControlPortB);
  EXPECT_EQ(control, 0x03);
  bus.out(KeyboardController::ControlPortB, control | AcknowledgeBit);
  EXPECT_EQ(bus.in(KeyboardController::ControlPortB), 0x83);
  bus.out(KeyboardController::ControlPortB, control);
  EXPECT_EQ(bus.in(KeyboardController::ControlPortB), 0x03);
  keyboard.service();
  EXPECT_EQ(interrupts, 1);
  EXPECT_EQ(status(), SystemFlag | OutputFull);
  EXPECT_EQ(data(), 0x1E);
}

}  // namespace
