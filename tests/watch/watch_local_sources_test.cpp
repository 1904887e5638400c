// quorvel-watch as an operator runs it on local sources: standard input, FIFOs and files, with
// its events read from its standard output as they come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "scan_files.h"
#include "watch_process.h"
#include "watch_sounds.h"

namespace {

using scan_testing::ScratchDirectory;
using scan_testing::wav_file;
using watch_testing::Block;
using watch_testing::Bytes;
using watch_testing::is_event;
using watch_testing::number_in;
using watch_testing::WatchProcess;
using namespace std::chrono_literals;

Bytes part(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

class WatchLocalSources : public testing::Test {
 protected:
  WatchLocalSources() : pattern_(watch_testing::loud_noise(7)) {
    pattern_path_ = directory_.write("bell.wav", wav_file(pattern_));
  }
  std::string dir() const { return directory_.path().string(); }

  ScratchDirectory directory_;
  Bytes pattern_;
  std::string pattern_path_;
};

// An occurrence in blocks 5 and 6 is told once block 7 has come, at the sample where it was
// laid in: with no more than a second's input beyond it (the decoder holds a few samples back
// to resample), not the block after.
TEST_F(WatchLocalSources, APipedSourcesEventComesAsSoonAsTheBlockAfterItHasArrived) {
  constexpr std::int64_t Offset = 4 * Block + 5'000;
  const Bytes file = wav_file(watch_testing::recording_with(pattern_, 12, {Offset}));
  WatchProcess watch(dir(), {"-p", pattern_path_, "door=-"}, true);
  constexpr std::size_t Header = 44;
  constexpr std::size_t Needed = Header + 7 * Block + 6144;
  ASSERT_TRUE(watch.write_input(part(file, 0, Needed)));
  const auto detection =
      watch.next_event([](const std::string& line) { return is_event(line, "detection", "bell"); });
  ASSERT_TRUE(detection) << watch.errors();
  EXPECT_NEAR(*number_in(*detection, "start_s"), watch_testing::seconds_of(Offset), 0.5 / 6144)
      << *detection;
  EXPECT_NE(detection->find("\"source\":\"door\""), std::string::npos) << *detection;
  EXPECT_NE(detection->find("\"time\":\""), std::string::npos) << "a pipe is live: " << *detection;
  ASSERT_TRUE(watch.write_input(part(file, Needed, file.size())));
  watch.close_input();
  const auto ended =
      watch.next_event([](const std::string& line) { return is_event(line, "ended"); });
  ASSERT_TRUE(ended) << watch.errors();
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  // One occurrence, one event.
  std::size_t detections = 0;
  for (const std::string& line : watch.events()) {
    detections += is_event(line, "detection") ? 1 : 0;
  }
  EXPECT_EQ(detections, 1u);
}

// A FIFO's writer that goes away and another that comes: a gap, the comparison starting again
// after the noise history, and the next occurrence placed in the sound delivered since the
// FIFO was first opened.
TEST_F(WatchLocalSources, AFifoWaitsForItsNextWriterAndTellsTheGap) {
  const std::string fifo = dir() + "/live.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WatchProcess watch(dir(), {"-p", pattern_path_, fifo});
  // A writer that opens the FIFO while the reader is still at the end of the recording before
  // may find it closed under it when that recording's header says it is whole: as a real
  // writer would, it writes its recording again to the reader that comes next.
  ::signal(SIGPIPE, SIG_IGN);
  const auto write_all = [&](const Bytes& bytes) {
    for (int attempt = 0; attempt < 5; ++attempt) {
      const int descriptor = open(fifo.c_str(), O_WRONLY);
      ASSERT_GE(descriptor, 0);
      std::size_t written = 0;
      while (written < bytes.size()) {
        const ssize_t done = write(descriptor, bytes.data() + written, bytes.size() - written);
        if (done < 0) {
          ASSERT_EQ(errno, EPIPE);
          break;
        }
        written += static_cast<std::size_t>(done);
      }
      close(descriptor);
      if (written == bytes.size()) {
        return;
      }
    }
    FAIL() << "the FIFO was closed under every attempt";
  };
  write_all(wav_file(watch_testing::recording_with(pattern_, 8, {2 * Block + 700})));
  ASSERT_TRUE(watch.next_event([](const std::string& line) { return is_event(line, "detection"); }))
      << watch.errors();
  write_all(wav_file(watch_testing::recording_with(pattern_, 8, {3 * Block + 100}, 5)));
  const auto gap = watch.next_event([](const std::string& line) { return is_event(line, "gap"); });
  ASSERT_TRUE(gap) << watch.errors();
  EXPECT_NE(gap->find("\"why\":\"the FIFO's writer closed it\""), std::string::npos) << *gap;
  const auto second =
      watch.next_event([](const std::string& line) { return is_event(line, "detection"); });
  ASSERT_TRUE(second) << watch.errors();
  EXPECT_NEAR(*number_in(*second, "start_s"),
              watch_testing::seconds_of(8 * Block + 3 * Block + 100), 0.5 / 6144)
      << *second;
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  const std::vector<std::string> events = watch.events();
  ASSERT_FALSE(events.empty());
  EXPECT_TRUE(is_event(events.back(), "ended")) << events.back();
}

// Repeats within the hold-off fold into the first event, told once the hold-off has passed;
// an occurrence after it is an event of its own.
TEST_F(WatchLocalSources, RepeatsWithinTheHoldOffFoldIntoTheFirst) {
  const std::string recording = directory_.write(
      "ringing.wav",
      wav_file(watch_testing::recording_with(
          pattern_, 30, {2 * Block + 10, 5 * Block + 20, 8 * Block + 30, 20 * Block + 40})));
  WatchProcess watch(dir(), {"-p", pattern_path_, "--hold-off=20", recording});
  ASSERT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  std::vector<std::string> told;
  for (const std::string& line : watch.events()) {
    if (is_event(line, "detection") || is_event(line, "repeated")) {
      told.push_back(line);
    }
  }
  ASSERT_EQ(told.size(), 3u) << watch.errors();
  EXPECT_TRUE(is_event(told[0], "detection"));
  EXPECT_NEAR(*number_in(told[0], "start_s"), watch_testing::seconds_of(2 * Block + 10), 1e-4);
  EXPECT_TRUE(is_event(told[1], "repeated")) << told[1];
  EXPECT_EQ(number_in(told[1], "count"), 3);
  EXPECT_NEAR(*number_in(told[2], "start_s"), watch_testing::seconds_of(20 * Block + 40), 1e-4);
  EXPECT_EQ(told[2].find("\"time\""), std::string::npos) << "a complete file has no clock";
}

// Bad input at the start is one line and status 2, before anything is watched.
TEST_F(WatchLocalSources, BadInputAtTheStartIsOneLineAndStatusTwo) {
  const std::string quiet = directory_.write("quiet.wav", wav_file(Bytes(Block, 0x80)));
  const std::string short_file = directory_.write("short.wav", Bytes(100, 0x80));
  const std::pair<std::vector<std::string>, std::string> cases[] = {
      {{"-p", pattern_path_, dir() + "/missing.wav"},
       "quorvel-watch: missing.wav: there is no file " + dir() + "/missing.wav\n"},
      {{"-p", quiet, "-"},
       "quorvel-watch: stdin: pattern quiet (" + quiet +
           ") is not acceptable: it rises at only 0 of its 18432 samples (4833 needed); record "
           "it again with more volume\n"},
      {{"-p", short_file, "-"},
       "quorvel-watch: stdin: " + short_file +
           " is not a pattern file: it has 100 bytes, a pattern file has exactly 18476 "
           "(quorvel-pattern make makes one from a sound)\n"},
      {{"-p", pattern_path_, "http://"}, "quorvel-watch: the URL http:// names no host\n"},
      {{"--threshold=x", "-"},
       "quorvel-watch: --threshold wants a number from 0 to 99, or one per pattern (as "
       "27,22,30), not \"x\"\n"},
  };
  for (const auto& [arguments, message] : cases) {
    WatchProcess watch(dir(), arguments);
    EXPECT_EQ(watch.wait_for_exit(), 2) << message;
    EXPECT_EQ(watch.errors(), message);
    EXPECT_TRUE(watch.events().empty());
  }
}

// Sources that cannot be reached are tried again in the background while the others are
// watched; the events file is appended to, run after run.
TEST_F(WatchLocalSources, OneFailingSourceStopsNoOtherAndTheEventsFileIsAppended) {
  const std::string recording = directory_.write(
      "rec.wav", wav_file(watch_testing::recording_with(pattern_, 6, {Block + 10})));
  const std::string events = dir() + "/events.jsonl";
  for (int run = 1; run <= 2; ++run) {
    WatchProcess watch(dir(), {"-p", pattern_path_, "--events=" + events,
                               "far=http://127.0.0.1:9/none.mp3", recording});
    const auto detection =
        watch.next_event([](const std::string& line) { return is_event(line, "detection"); });
    ASSERT_TRUE(detection) << watch.errors();
    EXPECT_NE(detection->find("\"source\":\"rec.wav\""), std::string::npos);
    watch.signal(SIGTERM);
    EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
    EXPECT_NE(watch.errors().find("quorvel-watch: far: "), std::string::npos) << watch.errors();
    EXPECT_NE(watch.errors().find("trying again in 1 second"), std::string::npos) << watch.errors();
  }
  std::ifstream in(events);
  std::size_t detections = 0;
  for (std::string line; std::getline(in, line);) {
    detections += is_event(line, "detection") ? 1 : 0;
  }
  EXPECT_EQ(detections, 2u) << "each run's detection, the first kept";
}

// A configuration's sources come and go with SIGHUP; the others are left as they are.
TEST_F(WatchLocalSources, ReloadingAddsAndRemovesSourcesAndLeavesTheRest) {
  const std::string first = dir() + "/a.fifo";
  const std::string second = dir() + "/b.fifo";
  ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
  ASSERT_EQ(mkfifo(second.c_str(), 0600), 0);
  const std::string config = dir() + "/watch.toml";
  const auto write_config = [&](const std::vector<std::string>& fifos) {
    std::ofstream out(config);
    out << "[defaults]\npatterns = [\"" << pattern_path_ << "\"]\n";
    for (const std::string& fifo : fifos) {
      out << "[[sources]]\nlocation = \"" << fifo << "\"\n";
    }
  };
  write_config({first});
  WatchProcess watch(dir(), {"--config=" + config});
  // Signals are taken once it is watching.
  ASSERT_TRUE(watch.wait_for_error("watching 1 source")) << watch.errors();
  write_config({first, second});
  watch.signal(SIGHUP);
  // b.fifo is opened once it has a writer: its opening shows it is watched.
  const int writer = open(second.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  const Bytes file = wav_file(watch_testing::recording_with(pattern_, 4, {Block}));
  ASSERT_EQ(write(writer, file.data(), file.size()), static_cast<ssize_t>(file.size()));
  close(writer);
  ASSERT_TRUE(watch.next_event([](const std::string& line) {
    return is_event(line, "detection") && line.find("\"source\":\"b.fifo\"") != std::string::npos;
  })) << watch.errors();
  write_config({second});
  watch.signal(SIGHUP);
  ASSERT_TRUE(watch.next_event([](const std::string& line) {
    return is_event(line, "ended") && line.find("\"source\":\"a.fifo\"") != std::string::npos;
  })) << watch.errors();
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  std::size_t b_endings = 0;
  for (const std::string& line : watch.events()) {
    b_endings += is_event(line, "ended") && line.find("b.fifo") != std::string::npos ? 1 : 0;
  }
  EXPECT_EQ(b_endings, 1u) << "b.fifo ended once, at the stop, untouched by the reload";
}

}  // namespace
