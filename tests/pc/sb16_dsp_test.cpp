/*
 * Exercises the sound card's DSP through its ports, with a real DMA controller and memory behind
 * it but no machine or clock. Commands and their arguments go in by write, answers come back at
 * Base + 0x0A, and capture feeds frames by hand, so a block end falls on an exact frame. The
 * callback given to the DSP counts its interrupt requests.
 */
#include "pc/sb16_dsp.h"

#include <gtest/gtest.h>

#include <iterator>
#include <utility>
#include <vector>

namespace {

constexpr std::uint16_t Base = 0x220;

class DspTest : public ::testing::Test {
 protected:
  // The DSP reaches memory through DMA channel 1, so memory, dma and interrupts are declared
  // before dsp: members are built in declaration order and destroyed in reverse.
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
    // Bit 7 of the write status means busy; a byte goes out only once it is clear.
    while ((bus.in(Base + 0x0C) & 0x80) != 0) {
    }
    bus.out(Base + 0x0C, value);
  }
  // This read has side effects: it counts as a poll towards the reset answer, and the same port
  // acknowledges the 8-bit interrupt, so calling it between captures would change the interrupt
  // count.
  bool byte_waiting() { return (bus.in(Base + 0x0E) & 0x80) != 0; }
  // Auto-initialised capture through channel 1 into a 256-byte buffer at 0x20000, in DSP
  // blocks of `block_frames`.
  void start_capture(std::uint16_t block_frames) {
    // Channel 1 is masked while it is programmed and unmasked last. The write to 0x0C resets the
    // byte order, so address and count go low byte first; the count is the length less one, 0x00FF
    // for 256 bytes.
    const std::pair<std::uint16_t, std::uint8_t> dma_setup[] = {
        {0x0A, 0x05}, {0x0C, 0x00}, {0x0B, 0x55}, {0x02, 0x00}, {0x02, 0x00},
        {0x83, 0x02}, {0x03, 0xFF}, {0x03, 0x00}, {0x0A, 0x01}};
    for (const auto& [port, value] : dma_setup) {
      bus.out(port, value);
    }
    // The DSP also takes the length less one: a block of 4 frames is sent as 0x03, 0x00.
    const auto last = static_cast<std::uint16_t>(block_frames - 1);
    for (const std::uint8_t b :
         {std::uint8_t{0xCE}, std::uint8_t{0x00}, static_cast<std::uint8_t>(last & 0xFF),
          static_cast<std::uint8_t>(last >> 8)}) {
      write(b);
    }
  }
  void capture(int frames) {
    for (int i = 0; i < frames; ++i) {
      dsp.capture_frame(0x80);
    }
  }

  pc::PortBus bus;
  pc::Memory memory;
  pc::Dma8237 dma;
  int interrupts = 0;
  pc::Sb16Dsp dsp;
};

TEST_F(DspTest, ResetAnswersAaAfterSomePollsOfTheStatus) {
  bus.out(Base + 0x06, 1);
  bus.out(Base + 0x06, 0);
  // The count starts at 1 because the loop condition has already polled once when the body first
  // runs. It therefore ends as the number of polls including the successful one; the bound of 100
  // stops a DSP that never answers.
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

// The bytes join as 0x1800 = 6144 and 0x1F40 = 8000.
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

// The reset comes after 0x41 and only one of its two rate bytes. If the half command survived,
// 0xE1 would be taken as the missing low byte, giving no version answer and a nonzero rate.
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

// The 8-bit interrupt is a latch, as on the card: set at a block end, cleared only by a read of
// the acknowledge port; a block end while it is set requests nothing more.
TEST_F(DspTest, ABlockEndWhileTheInterruptIsPendingRequestsNoSecondOne) {
  start_capture(4);
  capture(3);
  EXPECT_EQ(interrupts, 0);
  capture(1);
  EXPECT_EQ(interrupts, 1);
  // These 8 frames end two more blocks under the pending latch. The block count keeps running, so
  // after the acknowledge at frame 12 the next request comes at frame 16.
  capture(8);
  EXPECT_EQ(interrupts, 1) << "two more block ends before the acknowledge";
  bus.in(Base + 0x0E);
  EXPECT_EQ(interrupts, 1) << "the acknowledge does not bring back the block ends it covered";
  capture(3);
  EXPECT_EQ(interrupts, 1);
  capture(1);
  EXPECT_EQ(interrupts, 2);
}

TEST_F(DspTest, OnlyTheEightBitAcknowledgePortAcknowledges) {
  start_capture(4);
  capture(4);
  ASSERT_EQ(interrupts, 1);
  const std::pair<std::uint16_t, const char*> other_ports[] = {
      {Base + 0x0A, "read data"}, {Base + 0x0C, "write status"}, {Base + 0x0F, "16-bit ack"}};
  for (const auto& [port, name] : other_ports) {
    bus.in(port);
    // Each pass completes a whole block, so a port that wrongly cleared the latch would show at
    // once as a second interrupt.
    capture(4);
    EXPECT_EQ(interrupts, 1) << name;
  }
  bus.in(Base + 0x0E);
  capture(4);
  EXPECT_EQ(interrupts, 2);
}

TEST_F(DspTest, UnknownCommandsAreDroppedCountedAndMarkedInThePortLog) {
  write(0xD1);  // speaker on: not a command the program uses
  EXPECT_EQ(dsp.unknown_commands(), 1U) << "counted with the log off too";
  bus.start_log();
  // Argument bytes are never commands, whatever their value; a command after an unknown one
  // is taken as usual.
  const std::pair<std::uint8_t, bool> writes[] = {
      {0x10, true}, {0xE1, false}, {0xC8, false}, {0x00, false}, {0xFF, false}, {0x00, false},
      {0xFF, true}, {0x41, false}, {0x18, false}, {0x00, false}, {0x00, true}};
  for (const auto& [value, unknown] : writes) {
    write(value);
  }
  std::vector<std::pair<std::uint8_t, bool>> logged;
  for (const pc::PortAccess& access : bus.take_log()) {
    // The log also holds the status reads that write makes while polling, so only the writes are
    // compared with the list.
    if (access.direction == pc::PortDirection::Write) {
      EXPECT_EQ(access.port, Base + 0x0C);
      logged.emplace_back(access.value, access.unknown_command);
    } else {
      EXPECT_FALSE(access.unknown_command) << "a read of " << access.port;
    }
  }
  EXPECT_EQ(logged, std::vector(std::begin(writes), std::end(writes)));
  EXPECT_EQ(dsp.unknown_commands(), 4U);
  EXPECT_EQ(dsp.output_rate_hz(), 6144);
  EXPECT_TRUE(dsp.transfer_active());
  EXPECT_EQ(bus.in(Base + 0x0A), 4) << "the version command after an unknown one";
}

// A rate takes two bytes; a transfer takes a mode byte and a two-byte length.
TEST(DspArguments, CountsForTheProgramsCommands) {
  const std::pair<std::uint8_t, int> cases[] = {{0x41, 2}, {0x42, 2}, {0xC0, 3}, {0xC8, 3},
                                                {0xCE, 3}, {0xD0, 0}, {0xDA, 0}, {0xE1, 0}};
  for (const auto& [command, count] : cases) {
    EXPECT_EQ(pc::dsp_argument_count(command), count) << int{command};
  }
}

}  // namespace
