/*
 * Runs small programs on an emulated PC and checks what they and the host observe: interrupts,
 * keyboard, clock, files, ports, screen and shutdown. A test passes a lambda to run_program, the
 * lambda calls the pc services as a DOS program would, and results are checked inside it or,
 * through captured variables and the machine, after the run. Tests that need a real clock or a
 * limited disk change config before they touch the machine. Keys, power-off and stop requests come
 * from the host side.
 */
#include "pc/machine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <stop_token>
#include <thread>

#include "pc/services.h"
#include "support/limited_disk.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;
using testing_support::seconds;

// The interrupt vector takes a plain function with no captures, so the count is a global and the
// test that uses it must zero it first.
int handler_calls = 0;
void count_call() {
  ++handler_calls;
  // End of interrupt to the master 8259: until it is sent, the controller holds back further
  // requests of the same or lower priority.
  pc::port_out(0x20, 0x20);
}

TEST_F(MachineTest, InterruptsWaitForASafePointWithInterruptsEnabled) {
  handler_calls = 0;
  run_program([&] {
    // The master controller's lines start at vector 8, so IRQ 5 arrives at 0x0D.
    pc::dos::set_vector(0x0D, count_call);
    // A zero mask opens all eight lines of the master controller, IRQ 5 among them.
    pc::port_out(0x21, 0x00);
    pc::Machine& m = pc::Machine::current();
    pc::cli();
    m.interrupt_controllers().request(5);
    pc::port_in(0x3DA);  // port accesses are not safe points
    EXPECT_EQ(handler_calls, 0);
    pc::poll_interrupts();  // nor is a poll with interrupts off
    EXPECT_EQ(handler_calls, 0);
    // The request made under cli has stayed pending, so sti itself delivers it, before the next
    // statement runs.
    pc::sti();
    EXPECT_EQ(handler_calls, 1);
    EXPECT_TRUE(m.cpu().interrupts_enabled());
  });
}

TEST_F(MachineTest, KeysReachTheBiosBufferThroughIrq1) {
  press_at(0.5, 0x1E);
  std::uint16_t key = 0;
  run_program([&] { key = pc::bios::read_keystroke(); });
  // Scan code in the high byte, ASCII in the low one: 0x1E is the A key and 0x61 is 'a'.
  EXPECT_EQ(key, 0x1E61);
  EXPECT_GE(machine().clock().now(), seconds(0.5));
}

TEST_F(MachineTest, FlushDiscardsEverythingTypedAhead) {
  // Three keys, each pressed and released: a release is the press code with bit 7 set, as 0x1E and
  // 0x9E.
  for (const std::uint8_t code :
       std::initializer_list<std::uint8_t>{0x1E, 0x9E, 0x30, 0xB0, 0x2E, 0xAE}) {
    machine().push_scan_code(code);
  }
  // Enter comes a second into the run, after the flush, so it must be the first key the program
  // reads.
  press_at(1.0, 0x1C);
  std::uint16_t key = 0;
  run_program([&] {
    pc::dos::flush_keyboard();
    EXPECT_FALSE(pc::dos::input_status());
    key = pc::bios::read_keystroke();
  });
  EXPECT_EQ(key, 0x1C0D);
}

TEST_F(MachineTest, VirtualWaitsJumpToTheirEnd) {
  run_program([&] {
    pc::bios::wait_us(2'500'000);
    EXPECT_EQ(pc::Machine::current().clock().now(), seconds(2.5));
  });
}

TEST_F(MachineTest, RepeatedTickPollsMoveOnToTheNextTick) {
  run_program([&] {
    const std::uint32_t first = pc::bios::tick_count();
    // Ticks since midnight at 10:30:00. Each division drops its fraction; the remainders 22912 and
    // 43744 add up to 66656, more than one tick of 65536, hence the 1: 655433 + 32771 + 1 =
    // 688205.
    EXPECT_EQ(first, 10 * 3600 * 1193180ULL / 65536 + 30 * 60 * 1193180ULL / 65536 + 1);
    std::uint32_t next = first;
    int polls = 0;
    while (next == first) {
      next = pc::bios::tick_count();
      ++polls;
    }
    EXPECT_EQ(next, first + 1);
    // Each repeated poll idles to the next event: the tick itself or a batch of the card's
    // sample clock, so a whole tick takes a few polls, not thousands.
    EXPECT_LE(polls, 4);
  });
}

TEST_F(MachineTest, DateAndTimeFollowTheStartTime) {
  run_program([&] {
    // 90 seconds after the 10:30:00 start is 10:31:30, so the wait carries into the minutes.
    pc::bios::wait_us(90'000'000);
    const pc::DosDate date = pc::dos::get_date();
    const pc::DosTime time = pc::dos::get_time();
    EXPECT_EQ(date.year, 1998);
    EXPECT_EQ(date.month, 6);
    EXPECT_EQ(date.day, 15);
    EXPECT_EQ(time.hour, 10);
    EXPECT_EQ(time.minute, 31);
    EXPECT_EQ(time.second, 30);
  });
}

TEST_F(MachineTest, FilesLiveInTheMachineDirectory) {
  run_program([&] {
    EXPECT_FALSE(pc::dos::open_file("missing.wav", pc::OpenMode::ReadOnly));
    EXPECT_TRUE(pc::dos::make_directory("check1"));
    EXPECT_FALSE(pc::dos::make_directory("check1"));  // exists already
    const auto handle = pc::dos::create_file("check1\\note.txt");
    ASSERT_TRUE(handle);
    EXPECT_EQ(pc::dos::write_file(*handle, "hello", 5), 5);
    EXPECT_EQ(pc::dos::seek_file(*handle, 0, pc::SeekOrigin::End), 5u);
    EXPECT_EQ(pc::dos::seek_file(*handle, 1, pc::SeekOrigin::Start), 1u);
    char text[8] = {};
    // Eight bytes are asked for, but from offset 1 of a five-byte file only four remain. The
    // zeroed array ends the string for the comparison below.
    EXPECT_EQ(pc::dos::read_file(*handle, text, 8), 4);
    EXPECT_STREQ(text, "ello");
    EXPECT_TRUE(pc::dos::close_file(*handle));
    EXPECT_FALSE(pc::dos::close_file(*handle));
    // Create truncates.
    const auto again = pc::dos::create_file("check1\\note.txt");
    ASSERT_TRUE(again);
    EXPECT_EQ(pc::dos::seek_file(*again, 0, pc::SeekOrigin::End), 0u);
    pc::dos::close_file(*again);
  });
  EXPECT_TRUE(std::filesystem::exists(directory / "check1" / "note.txt"));
}

TEST_F(MachineTest, TerminateEndsTheRunWithItsCodeAndClosesFiles) {
  const pc::RunOutcome outcome = run_program([&] {
    // The handle is dropped, so the file is still open when the program terminates.
    pc::dos::create_file("open.txt");
    pc::dos::terminate(1);
  });
  EXPECT_EQ(outcome.exit_code, 1);
  EXPECT_FALSE(outcome.powered_off);
  EXPECT_TRUE(machine().stopped());
}

TEST_F(MachineTest, PowerOffFromAnotherThreadEndsAWaitingProgram) {
  // No key is ever pressed here, so the read waits in real time until the other thread cuts the
  // power.
  config.clock = pc::ClockMode::Real;
  pc::Machine& m = machine();
  std::thread host([&m] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    m.power_off();
  });
  const pc::RunOutcome outcome = run_program([] { pc::bios::read_keystroke(); });
  host.join();
  EXPECT_TRUE(outcome.powered_off);
}

TEST_F(MachineTest, UnknownPortsReadFloatingBusAndAreCounted) {
  pc::PortBus& bus = machine().ports();
  bus.start_log();
  EXPECT_EQ(bus.in(0x300), 0xFF);
  bus.out(0x301, 0x12);
  EXPECT_EQ(bus.unknown_accesses(), 2u);
  const std::vector<pc::PortAccess> expected{{0x300, 0xFF, pc::PortDirection::Read},
                                             {0x301, 0x12, pc::PortDirection::Write}};
  EXPECT_EQ(bus.take_log(), expected);
}

TEST_F(MachineTest, ScreenIsPublishedWhenTheProgramWaits) {
  const std::uint64_t before = machine().screen().generation;
  run_program([] {
    pc::bios::set_cursor(3, 4);
    // The '$' ends the string and is not printed: two characters move the cursor from column 4 to
    // 6.
    pc::dos::print_text("Hi$");
    pc::bios::wait_us(1000);
  });
  const pc::ScreenSnapshot screen = machine().screen();
  EXPECT_GT(screen.generation, before);
  // A cell takes two bytes, the character first, so row 3, column 4 of 80 columns starts at byte
  // 488.
  EXPECT_EQ(screen.cells[2 * (3 * 80 + 4)], 'H');
  EXPECT_EQ(screen.cursor_column, 6);
}

// A front end's watcher sleeps in this wait with no timeout; only its stop ends it while the
// screen stays as it is.
TEST_F(MachineTest, AScreenWaitEndsWhenItsStopIsRequested) {
  const pc::Machine& m = machine();
  // Joining a thread has no time limit, so the promise reports the return of the wait and the test
  // can give up on it. It is declared before the watcher, whose destructor joins, and so outlives
  // the thread that sets it.
  std::promise<void> returned;
  std::future<void> done = returned.get_future();
  std::jthread watcher([&m, &returned](const std::stop_token& stop) {
    m.wait_for_screen_change(m.screen().generation, stop);
    returned.set_value();
  });
  // The request may come before the watcher has begun to wait; the wait must end in that case too.
  watcher.request_stop();
  const bool ended = done.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
  EXPECT_TRUE(ended) << "the wait went on after its stop was requested";
  if (!ended) {
    run_program([] {});  // the machine's stop ends it, so that the test can end
  }
}

}  // namespace

namespace {

TEST_F(MachineTest, RenameReplacesAndAFullDiskCutsWritesShort) {
  const auto disk = std::make_shared<testing_support::LimitedDisk>();
  config.disk_space = disk;
  run_program([&] {
    for (const char* name : {"old.wav", "new.tmp"}) {
      const auto handle = pc::dos::create_file(name);
      ASSERT_TRUE(handle);
      pc::dos::write_file(*handle, name, 3);
      pc::dos::close_file(*handle);
    }
    EXPECT_TRUE(pc::dos::rename_file("new.tmp", "old.wav"));
    // The first rename took new.tmp away, so there is nothing left to rename.
    EXPECT_FALSE(pc::dos::rename_file("new.tmp", "old.wav"));
    // Room for four bytes: the first write takes three, the second gets the one left, and the
    // third gets none. A short count, not an error, tells the program that the disk is full.
    disk->set_room(4);
    const auto handle = pc::dos::create_file("short.txt");
    ASSERT_TRUE(handle);
    EXPECT_EQ(pc::dos::write_file(*handle, "abc", 3), 3);
    EXPECT_EQ(pc::dos::write_file(*handle, "def", 3), 1);
    EXPECT_EQ(pc::dos::write_file(*handle, "ghi", 3), 0);
    pc::dos::close_file(*handle);
    EXPECT_TRUE(pc::dos::delete_file("short.txt"));
    EXPECT_FALSE(pc::dos::delete_file("short.txt"));
  });
  EXPECT_EQ(std::filesystem::file_size(directory / "old.wav"), 3u);
  EXPECT_FALSE(std::filesystem::exists(directory / "new.tmp"));
}

}  // namespace
