#include "event_outputs/events_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "log_lines.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using event_outputs::Event;
using event_outputs::EventsFile;
using event_outputs_testing::LogLines;
using testing_support::ChildProcess;
using testing_support::lines_of;
using testing_support::poll_until;
using testing_support::read_text;
using testing_support::ScratchDirectory;
using testing_support::write_text;
using namespace std::chrono_literals;

Event event_with(const std::string& json) {
  return Event{"detection", "radio", "jingle", json, {}};
}

std::unique_ptr<EventsFile> events_file(const std::string& path, LogLines& log) {
  auto file = EventsFile::create(path, log.log());
  EXPECT_TRUE(file.ok()) << file.error();
  return std::move(file.value());
}

TEST(EventsFile, AppendsOneLinePerEventAndNeverTruncates) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("events.jsonl");
  write_text(path, "{\"earlier\":true}\n");
  LogLines log;
  auto file = events_file(path, log);
  file->send(event_with("{\"n\":1}"));
  file->send(event_with("{\"n\":2}"));
  file->finish(std::chrono::steady_clock::now() + 10s);
  EXPECT_EQ(read_text(path), "{\"earlier\":true}\n{\"n\":1}\n{\"n\":2}\n");
  EXPECT_TRUE(log.lines().empty());
}

TEST(EventsFile, ANewFileIsCreated0644) {
  ScratchDirectory scratch;
  const mode_t previous = ::umask(022);
  LogLines log;
  auto file = events_file(scratch.file("new.jsonl"), log);
  ::umask(previous);
  file->send(event_with("{}"));
  file->finish(std::chrono::steady_clock::now() + 10s);
  struct stat status {};
  ASSERT_EQ(::stat(scratch.file("new.jsonl").c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0644U);
}

// A FIFO with no reader would hold the opening up for ever; a device or directory takes lines
// nobody can read back.
TEST(EventsFile, RefusesWhatIsNotARegularFileWithoutWaiting) {
  ScratchDirectory scratch;
  const std::string fifo = scratch.file("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  for (const std::string& path : {fifo, scratch.file(""), std::string("/dev/null")}) {
    LogLines log;
    const auto file = EventsFile::create(path, log.log());
    ASSERT_FALSE(file.ok()) << path;
    EXPECT_EQ(file.error(), "the events file " + path + " is not a regular file");
  }
  LogLines log;
  const auto missing_directory = EventsFile::create(scratch.file("none/events.jsonl"), log.log());
  ASSERT_FALSE(missing_directory.ok());
  EXPECT_EQ(missing_directory.error(), "cannot open the events file " +
                                           scratch.file("none/events.jsonl") +
                                           ": No such file or directory");
}

// logrotate moves the file away: the next event starts a new one at the name, and the moved
// file keeps what it had.
TEST(EventsFile, AFileMovedAwayIsFollowedByANewOne) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("events.jsonl");
  LogLines log;
  auto file = events_file(path, log);
  file->send(event_with("{\"n\":1}"));
  ASSERT_TRUE(poll_until([&] { return read_text(path) == "{\"n\":1}\n"; }));
  std::filesystem::rename(path, scratch.file("events.jsonl.1"));
  file->send(event_with("{\"n\":2}"));
  file->finish(std::chrono::steady_clock::now() + 10s);
  EXPECT_EQ(read_text(scratch.file("events.jsonl.1")), "{\"n\":1}\n");
  EXPECT_EQ(read_text(path), "{\"n\":2}\n");
}

// Two services appending long lines to one file at once: every line stays whole, each writer's
// lines in its order.
TEST(EventsFile, TwoProcessesAppendingNeverMixTheirLines) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("events.jsonl");
  constexpr int Lines = 1500;
  const std::string padding(6000, 'x');  // beyond a pipe's atomic size and a page
  std::vector<std::unique_ptr<ChildProcess>> writers;
  for (const char* name : {"a", "b"}) {
    std::string input;
    for (int count = 0; count < Lines; ++count) {
      input += std::string("radio\tjingle\t{\"writer\":\"") + name +
               "\",\"n\":" + std::to_string(count) + ",\"pad\":\"" + padding + "\"}\n";
    }
    writers.push_back(std::make_unique<ChildProcess>(
        std::vector<std::string>{EVENT_OUTPUTS_PROBE, "events", path},
        testing_support::ChildOptions{.with_input = true}));
    writers.back()->write_input(input);
  }
  for (auto& writer : writers) {
    writer->close_input();
  }
  for (auto& writer : writers) {
    EXPECT_EQ(writer->wait(), 0);
  }
  std::map<std::string, int> next{{"a", 0}, {"b", 0}};
  for (const std::string& line : lines_of(read_text(path))) {
    const std::string writer = line.substr(11, 1);
    const std::string expected = "{\"writer\":\"" + writer +
                                 "\",\"n\":" + std::to_string(next[writer]++) + ",\"pad\":\"" +
                                 padding + "\"}";
    ASSERT_EQ(line, expected);
  }
  EXPECT_EQ(next["a"], Lines);
  EXPECT_EQ(next["b"], Lines);
}

// A file-size limit (as full a disk as any): the line that does not fit is taken back, said
// once with the system's reason, and written with those after it, in order, once there is room.
TEST(EventsFile, AFullDiskKeepsWholeLinesAndWritesTheHeldOnesLater) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("events.jsonl");
  ChildProcess writer({EVENT_OUTPUTS_PROBE, "events", path, "--file-size-limit=250"},
                      {.with_input = true});
  std::vector<std::string> lines;
  for (int count = 0; count < 10; ++count) {
    const std::string json = "{\"n\":" + std::to_string(count) + ",\"pad\":\"" +
                             std::string(83, 'x') + "\"}";  // 100 bytes with its newline
    writer.write_input("radio\tjingle\t" + json + "\n");
    lines.push_back(json + "\n");
  }
  const std::string refusal = "cannot write the events file " + path +
                              ": File too large; events are held and written when it can take them";
  ASSERT_TRUE(writer.said(refusal)) << writer.output();
  EXPECT_EQ(read_text(path), lines[0] + lines[1]);
  writer.write_input("!unlimit\n");
  writer.close_input();
  EXPECT_EQ(writer.wait(), 0);
  std::string all;
  for (const std::string& line : lines) {
    all += line;
  }
  EXPECT_EQ(read_text(path), all);
  EXPECT_EQ(lines_of(writer.output()),
            (std::vector<std::string>{
                refusal, "events file " + path + ": written again (8 events had been held)",
                "finished"}));
}

// A disk that stays full: the queue holds what it can, the rest is counted, and finish() ends at
// its deadline saying what was not written.
TEST(EventsFile, ADiskThatStaysFullCountsWhatIsLost) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("events.jsonl");
  ChildProcess writer({EVENT_OUTPUTS_PROBE, "events", path, "--file-size-limit=0", "--deadline=1"},
                      {.with_input = true});
  for (int count = 0; count < 12000; ++count) {
    writer.write_input("radio\tjingle\t{}\n");
  }
  writer.close_input();
  EXPECT_EQ(writer.wait(), 0);
  // The first two come from two threads, in either order.
  auto lines = lines_of(writer.output());
  std::sort(lines.begin(), lines.begin() + std::min<std::ptrdiff_t>(2, std::ssize(lines)));
  const std::vector<std::string> expected = {
      "cannot write the events file " + path +
          ": File too large; events are held and written when it can take them",
      "events file " + path +
          ": the queue of 10000 events is full; new events are dropped until there is room",
      "events file " + path + ": 2000 events were dropped while the queue was full",
      "events file " + path + ": 10000 events were not written by the end", "finished"};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(read_text(path), "");
}

}  // namespace
