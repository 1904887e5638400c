/*
 * Tests the virtual clock's event queue: events are scheduled at a time, advance_to moves the
 * current time, and a separate call to run_due_events runs what has become due. The fixture's
 * events append their names to one shared string, so its content shows both which events ran and
 * in what order.
 */
#include "pc/clock.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using pc::Clock;
using pc::ClockMode;

class VirtualClockTest : public ::testing::Test {
 protected:
  // An event that notes its name when it runs.
  pc::EventId note_at(pc::Nanoseconds time, std::string name) {
    // The name is captured by value because the event runs after note_at has returned.
    return clock.schedule_at(time, [this, name] { ran += name; });
  }

  Clock clock{ClockMode::Virtual};
  std::string ran;
};

TEST_F(VirtualClockTest, EventsRunInTimeOrderThenInTheOrderTheyWereScheduled) {
  note_at(300, "c");
  note_at(100, "a");
  note_at(200, "b1");
  note_at(200, "b2");
  note_at(100, "a2");
  clock.advance_to(300);
  EXPECT_TRUE(clock.run_due_events());
  EXPECT_EQ(ran, "aa2b1b2c");
  // False because the first pass left nothing due.
  EXPECT_FALSE(clock.run_due_events());
}

TEST_F(VirtualClockTest, OnlyEventsDueByNowRunAndTheRestWait) {
  note_at(100, "a");
  note_at(101, "b");
  clock.advance_to(100);
  clock.run_due_events();
  // The limit is inclusive: at 100 the event for 100 runs and the one for 101 stays queued.
  EXPECT_EQ(ran, "a");
  EXPECT_EQ(clock.next_event_time(), 101U);
}

TEST_F(VirtualClockTest, CancelledEventsNeverRun) {
  const pc::EventId first = note_at(100, "a");
  note_at(100, "b");
  const pc::EventId later = note_at(200, "c");
  clock.cancel(first);
  clock.cancel(later);
  clock.cancel(later);  // twice: no effect
  // Still 100, because b remains at the time it shared with the cancelled a.
  EXPECT_EQ(clock.next_event_time(), 100U);
  clock.advance_to(1000);
  clock.run_due_events();
  EXPECT_EQ(ran, "b");
  EXPECT_EQ(clock.next_event_time(), std::nullopt);
}

// The machine's handlers schedule and cancel from inside events: what becomes due meanwhile runs
// in the same pass, and what is cancelled meanwhile does not.
TEST_F(VirtualClockTest, AnEventCanScheduleAndCancelOthersDueInTheSamePass) {
  // Already due when the pass starts at 200, but the event at 100 runs first and cancels it.
  const pc::EventId doomed = note_at(150, "x");
  clock.schedule_at(100, [&] {
    ran += "a";
    clock.cancel(doomed);
    note_at(100, "b");  // due at once
    note_at(500, "c");  // later
  });
  clock.advance_to(200);
  clock.run_due_events();
  EXPECT_EQ(ran, "ab");
  EXPECT_EQ(clock.next_event_time(), 500U);
}

TEST_F(VirtualClockTest, TimeMovesOnlyWhenAdvancedAndNeverBack) {
  EXPECT_EQ(clock.now(), 0U);
  note_at(100, "a");
  clock.run_due_events();
  EXPECT_EQ(clock.now(), 0U) << "a due event does not move time to itself";
  EXPECT_EQ(ran, "");
  clock.advance_to(500);
  clock.run_due_events();
  EXPECT_EQ(clock.now(), 500U) << "running events does not move time either";
  clock.advance_to(400);
  EXPECT_EQ(clock.now(), 500U);
}

}  // namespace
