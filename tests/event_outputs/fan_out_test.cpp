#include "event_outputs/fan_out.h"

#include <gtest/gtest.h>

#include "event_outputs/command_output.h"
#include "event_outputs/events_file.h"
#include "log_lines.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using event_outputs::Event;
using event_outputs_testing::LogLines;
using testing_support::read_text;
using testing_support::ScratchDirectory;
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// A command that hangs takes none of the file's time: every event is in the file, and the whole
// finish keeps the one deadline.
TEST(FanOut, EveryOutputGetsEveryEventAndASlowOneHoldsUpNoOther) {
  ScratchDirectory scratch;
  LogLines log;
  std::vector<std::unique_ptr<event_outputs::EventOutput>> outputs;
  event_outputs::CommandSettings hanging{{"sleep", "600"}};
  hanging.concurrency = 1;
  outputs.push_back(std::move(event_outputs::CommandOutput::create(hanging, log.log()).value()));
  outputs.push_back(
      std::move(event_outputs::EventsFile::create(scratch.file("a.jsonl"), log.log()).value()));
  outputs.push_back(
      std::move(event_outputs::EventsFile::create(scratch.file("b.jsonl"), log.log()).value()));
  event_outputs::FanOut fan_out(std::move(outputs));
  std::string expected;
  for (int number = 0; number < 100; ++number) {
    const std::string json = "{\"n\":" + std::to_string(number) + "}";
    fan_out.send(Event{"detection", "radio", "jingle", json, {}});
    expected += json + "\n";
  }
  const auto started = Clock::now();
  fan_out.finish(started + 1s);
  EXPECT_LT(Clock::now() - started, 5s);
  EXPECT_EQ(read_text(scratch.file("a.jsonl")), expected);
  EXPECT_EQ(read_text(scratch.file("b.jsonl")), expected);
}

}  // namespace
