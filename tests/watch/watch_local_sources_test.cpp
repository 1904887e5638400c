// quorvel-watch as an operator runs it on local sources: standard input, FIFOs and files, with
// its events read from its standard output as they come.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "support/scratch_directory.h"
#include "support/test_recordings.h"
#include "watch_process.h"
#include "watch_sounds.h"

namespace {

using testing_support::ScratchDirectory;
using testing_support::wav_file;
using watch_testing::Block;
using watch_testing::Bytes;
using watch_testing::event_of;
using watch_testing::is_event;
using watch_testing::number_in;
using watch_testing::WatchProcess;
using namespace std::chrono_literals;

Bytes part(const Bytes& bytes, std::size_t from, std::size_t to) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(to));
}

// Writes all of `bytes`, as a FIFO's writer does: false at a failure (EPIPE: no reader).
bool write_whole(int descriptor, const Bytes& bytes) {
  ::signal(SIGPIPE, SIG_IGN);
  for (std::size_t written = 0; written < bytes.size();) {
    const ssize_t done = write(descriptor, bytes.data() + written, bytes.size() - written);
    if (done < 0) {
      return false;
    }
    written += static_cast<std::size_t>(done);
  }
  return true;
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
  EXPECT_EQ(event_of(*detection).at("source"), "door") << *detection;
  EXPECT_TRUE(event_of(*detection).at("time").is_string()) << "a pipe is live: " << *detection;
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
  // finds it held open for reading all the same: every byte is taken.
  const auto write_all = [&](const Bytes& bytes) {
    const int descriptor = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(descriptor, 0);
    ASSERT_TRUE(write_whole(descriptor, bytes)) << std::strerror(errno);
    close(descriptor);
  };
  write_all(wav_file(watch_testing::recording_with(pattern_, 8, {2 * Block + 700})));
  ASSERT_TRUE(watch.next_event([](const std::string& line) { return is_event(line, "detection"); }))
      << watch.errors();
  write_all(wav_file(watch_testing::recording_with(pattern_, 8, {3 * Block + 100}, 5)));
  const auto gap = watch.next_event([](const std::string& line) { return is_event(line, "gap"); });
  ASSERT_TRUE(gap) << watch.errors();
  EXPECT_EQ(event_of(*gap).at("why"), "the FIFO's writer closed it") << *gap;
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

// Writers one after another with no moment between them without a writer: their sound is one
// stream, the bytes as they come. A recording ends where its header says and what the reader
// took past that begins the next; the block one left unfinished is finished by the next, so
// that an occurrence mostly in it is found, and one that the blocks on both sides of a seam see
// is told once; no writer finds the FIFO without a reader; nothing false comes of a header.
TEST_F(WatchLocalSources, AFifosWritersOneAfterAnotherAreOneStream) {
  const std::string fifo = dir() + "/live.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WatchProcess watch(dir(), {"-p", pattern_path_, fifo});
  const std::int64_t seams[] = {6 * Block + Block / 2, 10 * Block + Block / 2};
  const std::vector<std::int64_t> offsets = {2 * Block + 700, seams[0] - 2 * Block / 3,
                                             seams[1] - Block, 13 * Block + 100};
  const Bytes sound = watch_testing::recording_with(pattern_, 16, offsets);
  const std::size_t bounds[] = {0, static_cast<std::size_t>(seams[0]),
                                static_cast<std::size_t>(seams[1]), sound.size()};
  int writers[3];
  for (int& writer : writers) {
    writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
  }
  for (std::size_t at = 0; at < 3; ++at) {
    EXPECT_TRUE(write_whole(writers[at], wav_file(part(sound, bounds[at], bounds[at + 1]))))
        << std::strerror(errno);
    close(writers[at]);
  }
  std::vector<double> told;
  for (std::size_t count = 0; count < offsets.size(); ++count) {
    const auto detection =
        watch.next_event([](const std::string& line) { return is_event(line, "detection"); });
    ASSERT_TRUE(detection) << watch.errors();
    told.push_back(*number_in(*detection, "start_s"));
  }
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  for (std::size_t at = 0; at < offsets.size(); ++at) {
    EXPECT_NEAR(told[at], watch_testing::seconds_of(offsets[at]), 0.5 / 6144) << at;
  }
  std::size_t detections = 0;
  for (const std::string& line : watch.events()) {
    detections += is_event(line, "detection") ? 1 : 0;
  }
  EXPECT_EQ(detections, offsets.size());
  EXPECT_EQ(watch.errors().find("cannot read"), std::string::npos) << watch.errors();
}

// A pattern whose second half repeats its first is also half seen half a block before where it
// is: the block before a seam sees it so, the block across the seam sees it whole. One
// occurrence, told once, where it is.
TEST_F(WatchLocalSources, AnOccurrenceSeenOnBothSidesOfAFifosSeamIsToldOnce) {
  Bytes repeating = watch_testing::loud_noise(11);
  std::copy_n(repeating.begin(), Block / 2, repeating.begin() + Block / 2);
  const std::string pattern = directory_.write("repeating.wav", wav_file(repeating));
  const std::string fifo = dir() + "/live.fifo";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WatchProcess watch(dir(), {"-p", pattern, fifo});
  constexpr std::int64_t Seam = 10 * Block + Block / 2;
  constexpr std::int64_t Offset = 9 * Block + Block / 4;
  const Bytes sound = watch_testing::recording_with(repeating, 16, {Offset});
  const int first = open(fifo.c_str(), O_WRONLY);
  const int second = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  EXPECT_TRUE(write_whole(first, wav_file(part(sound, 0, Seam))));
  close(first);
  // Held open until its sound is compared, as a live writer is.
  EXPECT_TRUE(write_whole(second, wav_file(part(sound, Seam, sound.size()))));
  const auto whole = watch.next_event([](const std::string& line) {
    return is_event(line, "detection") &&
           std::abs(*number_in(line, "start_s") - watch_testing::seconds_of(Offset)) < 0.01;
  });
  close(second);
  ASSERT_TRUE(whole) << watch.errors();
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  std::vector<double> told;
  for (const std::string& line : watch.events()) {
    if (is_event(line, "detection")) {
      told.push_back(*number_in(line, "start_s"));
    }
  }
  ASSERT_EQ(told.size(), 1u) << "the half seen before the seam is no occurrence of its own";
  EXPECT_NEAR(told[0], watch_testing::seconds_of(Offset), 0.5 / 6144);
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
  EXPECT_FALSE(event_of(told[2]).contains("time")) << "a complete file has no clock";
}

// Each detection's 3 seconds are kept as a pattern file named after the source, the pattern and
// where it lies (what a name may not hold made '_'), its path in the event; a name in use is
// not replaced, and a directory holding its limit of sound files takes no more, said once.
TEST_F(WatchLocalSources, EachDetectionsSoundIsKeptWithinTheLimitAndNothingIsReplaced) {
  const std::int64_t offsets[] = {2 * Block + 10, 6 * Block + 20, 10 * Block + 30};
  const std::string recording = directory_.write(
      "front door;1.wav",
      wav_file(watch_testing::recording_with(pattern_, 30, {offsets[0], offsets[1], offsets[2]})));
  const std::string checks = dir() + "/checks";
  std::filesystem::create_directory(checks);
  const auto at = [](std::int64_t offset) {
    char text[32];
    std::snprintf(text, sizeof text, "at%.6fs", watch_testing::seconds_of(offset));
    return std::string(text);
  };
  const std::string first_name = checks + "/front_door_1.wav_bell_" + at(offsets[0]);
  const std::string someone_elses = first_name + ".wav";
  std::ofstream(someone_elses) << "kept";
  WatchProcess watch(
      dir(), {"-p", pattern_path_, "--check-files=" + checks, "--check-files-limit=3", recording});
  ASSERT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  std::vector<std::string> detections;
  for (const std::string& line : watch.events()) {
    if (is_event(line, "detection")) {
      detections.push_back(line);
    }
  }
  ASSERT_EQ(detections.size(), 3u) << watch.errors();
  const auto check_file_of = [](const std::string& line) -> std::optional<std::string> {
    const std::string key = "\"check_file\":\"";
    const std::size_t found = line.find(key);
    if (found == std::string::npos) {
      return std::nullopt;
    }
    const std::size_t from = found + key.size();
    return line.substr(from, line.find('"', from) - from);
  };
  const std::optional<std::string> kept[] = {check_file_of(detections[0]),
                                             check_file_of(detections[1])};
  EXPECT_EQ(kept[0], first_name + "-2.wav") << detections[0];
  ASSERT_TRUE(kept[1]) << detections[1];
  EXPECT_EQ(*kept[1], checks + "/front_door_1.wav_bell_" + at(offsets[1]) + ".wav");
  EXPECT_FALSE(check_file_of(detections[2])) << detections[2];
  std::ifstream other(someone_elses);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(other), {}), "kept");
  for (const auto& path : kept) {
    ASSERT_TRUE(path);
    std::ifstream in(*path, std::ios::binary);
    const Bytes bytes{std::istreambuf_iterator<char>(in), {}};
    ASSERT_EQ(bytes.size(), 44 + Block) << *path;
    EXPECT_TRUE(std::equal(bytes.begin() + 44, bytes.end(), pattern_.begin()))
        << *path << " holds the sound where the pattern lies";
  }
  EXPECT_NE(watch.errors().find("check files: " + checks +
                                " holds 3 sound files, the limit; no more are written until "
                                "some are taken away"),
            std::string::npos)
      << watch.errors();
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
      {{"-p", pattern_path_, "--check-files=" + dir() + "/nowhere", "-"},
       "quorvel-watch: --check-files: cannot write in " + dir() +
           "/nowhere: No such file or directory\n"},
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
    EXPECT_EQ(event_of(*detection).at("source"), "rec.wav") << *detection;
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
    return is_event(line, "detection") && event_of(line).at("source") == "b.fifo";
  })) << watch.errors();
  write_config({second});
  watch.signal(SIGHUP);
  ASSERT_TRUE(watch.next_event([](const std::string& line) {
    return is_event(line, "ended") && event_of(line).at("source") == "a.fifo";
  })) << watch.errors();
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  std::size_t b_endings = 0;
  for (const std::string& line : watch.events()) {
    b_endings += is_event(line, "ended") && event_of(line).at("source") == "b.fifo" ? 1 : 0;
  }
  EXPECT_EQ(b_endings, 1u) << "b.fifo ended once, at the stop, untouched by the reload";
}

}  // namespace
