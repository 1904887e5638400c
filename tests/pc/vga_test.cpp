#include "pc/vga.h"

#include <gtest/gtest.h>

#include <thread>

#include "support/machine_fixture.h"

namespace {

using pc::Nanoseconds;
using pc::Vga;

constexpr Nanoseconds FrameNs = 14'285'714;  // 70 Hz
constexpr Nanoseconds RetraceNs = 64'000;

class VgaStatusTest : public ::testing::Test {
 protected:
  VgaStatusTest() { vga.register_ports(bus); }

  bool in_retrace() { return (bus.in(Vga::InputStatusPort)&Vga::VerticalRetraceBit) != 0; }
  // The status as it stands at `time`: a read first lets virtual time move one poll step.
  bool in_retrace_at(Nanoseconds time) {
    clock.advance_to(time - Vga::StatusPollStep);
    return in_retrace();
  }

  pc::PortBus bus;
  pc::Memory memory;
  pc::Clock clock{pc::ClockMode::Virtual};
  // Without a machine, letting time pass is moving the clock.
  Vga vga{memory, clock, [this](Nanoseconds until) { clock.advance_to(until); }};
};

// Bit 3 is set for the first 64 us of every 1/70 s frame and clear for the rest.
TEST_F(VgaStatusTest, RetraceBitFollowsSeventyFramesASecond) {
  const struct {
    Nanoseconds at;
    bool in_retrace;
  } cases[] = {
      {Vga::StatusPollStep, true},
      {RetraceNs - 1, true},
      {RetraceNs, false},
      {FrameNs / 2, false},
      {FrameNs - 1, false},
      {FrameNs, true},
      {FrameNs + RetraceNs - 1, true},
      {FrameNs + RetraceNs, false},
      {69 * FrameNs + RetraceNs - 1, true},
      {70 * FrameNs, true},  // one second on
      {70 * FrameNs + RetraceNs, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(in_retrace_at(c.at), c.in_retrace) << "at " << c.at << " ns";
  }
}

// The program's wait for the start of a retrace (out of it first, then into it) ends in virtual
// time, at the next frame, because every status read lets time move a little.
TEST_F(VgaStatusTest, ARetraceWaitEndsAtTheNextFrame) {
  int reads = 0;
  while (in_retrace()) {
    ASSERT_LT(++reads, 10'000);
  }
  while (!in_retrace()) {
    ASSERT_LT(++reads, 10'000);
  }
  EXPECT_GE(clock.now(), FrameNs);
  EXPECT_LT(clock.now(), FrameNs + Vga::StatusPollStep);
}

// In real time a poll waits for the next edge, and the host wakes it late, often after the
// 64 us retrace is already over: the poll must still see the retrace it waited for, or a retrace
// wait would never end.
TEST(VgaRealTimeStatus, APollThatWakesLateStillSeesTheRetraceItWaitedFor) {
  pc::Memory memory;
  pc::Clock clock{pc::ClockMode::Real};
  const auto wake_late = [&clock](Nanoseconds until) {
    std::this_thread::sleep_until(clock.host_time_of(until + 2 * RetraceNs));
  };
  pc::PortBus bus;
  Vga vga{memory, clock, wake_late};
  vga.register_ports(bus);
  for (int wait = 0; wait < 3; ++wait) {
    int reads = 0;
    while ((bus.in(Vga::InputStatusPort)&Vga::VerticalRetraceBit) != 0) {
      ASSERT_LT(++reads, 5);
    }
    while ((bus.in(Vga::InputStatusPort)&Vga::VerticalRetraceBit) == 0) {
      ASSERT_LT(++reads, 5) << "the retrace wait did not end";
    }
  }
}

// The text screen is the 4,000 bytes from physical 0xB8000, and only those are published.
class VgaScreenTest : public testing_support::MachineTest {};

TEST_F(VgaScreenTest, TheSnapshotIsTheTextBufferAtB8000) {
  pc::Machine& m = machine();
  std::uint8_t* text = m.memory().at(0xB8000);
  ASSERT_EQ(m.vga().text_buffer(), text);
  pc::ScreenSnapshot expected = m.screen();
  // Each end of the screen on its own: the last cell (row 24, column 79), then the first.
  for (const std::size_t at : {std::size_t{3998}, std::size_t{0}}) {
    text[at] = 'Z';
    text[at + 1] = 0x1F;
    expected.cells[at] = 'Z';
    expected.cells[at + 1] = 0x1F;
    const std::uint64_t generation = m.screen().generation;
    m.publish_screen();
    EXPECT_EQ(m.screen().cells, expected.cells) << at;
    EXPECT_EQ(m.screen().generation, generation + 1) << at;
  }
  const pc::ScreenSnapshot after = m.screen();

  m.publish_screen();
  EXPECT_EQ(m.screen().generation, after.generation) << "nothing changed";
  *m.memory().at(0xB8000 + 4000) = 'X';
  *m.memory().at(0xB8000 - 1) = 'X';
  m.publish_screen();
  EXPECT_EQ(m.screen().generation, after.generation) << "outside the screen";
  EXPECT_EQ(m.screen().cells, expected.cells);
}

}  // namespace
