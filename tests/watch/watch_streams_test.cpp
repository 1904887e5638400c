// quorvel-watch on network streams from real servers beside the test: a private Icecast server
// (scripts/stream-server) streaming a recording in real time in each format a station sends,
// killed and started again mid-stream; an HLS playlist from a web server.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>

#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/stream_server.h"
#include "support/test_recordings.h"
#include "watch_process.h"
#include "watch_sounds.h"

namespace {

using testing_support::ScratchDirectory;
using testing_support::wav_file;
using watch_testing::Block;
using watch_testing::Bytes;
using watch_testing::is_event;
using watch_testing::number_in;
using watch_testing::WatchProcess;
using namespace std::chrono_literals;

// Occurrences at 6.8 s and 16.2 s of a 24-second recording.
const std::vector<std::int64_t> Offsets = {Block * 2 + 5'000, Block * 5 + 5'000};
constexpr std::int64_t RecordingBlocks = 8;

class WatchStreams : public testing::Test {
 protected:
  void SetUp() override {
    pattern_ = watch_testing::loud_noise(11);
    pattern_path_ = directory_.write("jingle.wav", wav_file(pattern_));
    sound_ = programme("programme", RecordingBlocks, Offsets);
  }

  // A recording of `blocks` blocks with the pattern at `offsets`, as a station's studio has it:
  // 24 kHz, 16 bits.
  std::string programme(const std::string& name, std::int64_t blocks,
                        const std::vector<std::int64_t>& offsets) {
    const std::string card_form = directory_.write(
        name + "-card.wav", wav_file(watch_testing::recording_with(pattern_, blocks, offsets)));
    const std::string path = dir() + "/" + name + ".wav";
    EXPECT_EQ(testing_support::run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", card_form,
                                            "-ar", "24000", "-c:a", "pcm_s16le", path}),
              0);
    return path;
  }
  std::string dir() const { return directory_.path().string(); }

  // The detections the watch told until the source ended or `limit` passed.
  static std::vector<std::string> detections(const WatchProcess& watch) {
    std::vector<std::string> found;
    for (const std::string& line : watch.events()) {
      if (is_event(line, "detection")) {
        found.push_back(line);
      }
    }
    return found;
  }

  ScratchDirectory directory_;
  std::string pattern_path_;
  Bytes pattern_;
  std::string sound_;
};

// Each occurrence once, where it lies in the stream: late only by the encoder's delay, which a
// header-less stream does not state (MP3 and AAC about 25 ms), and by Icecast's burst at the
// start, which the stream's first second holds.
TEST_F(WatchStreams, EveryFormatAStationSendsIsWatchedAsItPlays) {
  for (const char* format : {"mp3", "aac", "ogg"}) {
    auto server = testing_support::StreamServer::start(sound_, format, "Morning Show");
    if (!server) {
      GTEST_SKIP() << "icecast2, ffmpeg or curl is missing";
    }
    WatchProcess watch(dir(), {"-p", pattern_path_, "--reconnect=0", "radio=" + server->url()});
    ASSERT_TRUE(
        watch.next_event([](const std::string& line) { return is_event(line, "ended"); }, 60s))
        << format << ": " << watch.errors();
    EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
    const std::vector<std::string> found = detections(watch);
    ASSERT_EQ(found.size(), Offsets.size()) << format << ": " << watch.errors();
    for (std::size_t at = 0; at < found.size(); ++at) {
      const double start_s = *number_in(found[at], "start_s");
      EXPECT_NEAR(start_s, watch_testing::seconds_of(Offsets[at]) + 0.03, 0.06)
          << format << ": " << found[at];
      const nlohmann::json event = watch_testing::event_of(found[at]);
      EXPECT_EQ(event.at("source"), "radio") << found[at];
      EXPECT_TRUE(event.at("time").is_string()) << found[at];
      if (std::string(format) != "ogg") {
        EXPECT_EQ(event.value("title", ""), "Morning Show") << found[at];
      }
    }
  }
}

// The server killed mid-stream and started again: a gap, the comparison starting afresh (no
// false detection at the seam), and the occurrence after it still found.
TEST_F(WatchStreams, AServerThatDiesAndComesBackIsAGapAndNothingFalse) {
  // The second occurrence comes 20 s after the server is killed, later than the back-off's
  // fourth attempt (1 + 2 + 4 + 8 s), so that a slow restart of the feed loses nothing of it.
  const std::string sound = programme("restart", 14, {Offsets[0], Block * 11 + 5'000});
  auto server = testing_support::StreamServer::start(sound, "mp3");
  if (!server) {
    GTEST_SKIP() << "icecast2, ffmpeg or curl is missing";
  }
  WatchProcess watch(dir(), {"-p", pattern_path_, server->url()});
  ASSERT_TRUE(
      watch.next_event([](const std::string& line) { return is_event(line, "detection"); }, 40s))
      << watch.errors();
  ASSERT_TRUE(server->control({"stop"}));
  std::this_thread::sleep_for(1500ms);  // the stream's sound from 10 s to about 11.5 s is missed
  ASSERT_TRUE(server->control({"start"}));
  const auto gap =
      watch.next_event([](const std::string& line) { return is_event(line, "gap"); }, 40s);
  ASSERT_TRUE(gap) << watch.errors();
  EXPECT_GT(*number_in(*gap, "missed_s"), 1.0) << *gap;
  ASSERT_TRUE(
      watch.next_event([](const std::string& line) { return is_event(line, "detection"); }, 40s))
      << watch.errors();
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  EXPECT_EQ(detections(watch).size(), 2u) << watch.errors();
}

// An HLS playlist and its segments from a web server.
TEST_F(WatchStreams, AnHlsPlaylistIsWatchedSegmentBySegment) {
  const std::string hls = dir() + "/hls";
  std::filesystem::create_directory(hls);
  ASSERT_EQ(testing_support::run_program({"ffmpeg", "-nostdin", "-v", "error", "-i", sound_, "-c:a",
                                          "aac", "-b:a", "96k", "-f", "hls", "-hls_time", "4",
                                          "-hls_playlist_type", "vod", hls + "/index.m3u8"}),
            0);
  auto web = testing_support::WebServer::start(hls);
  if (!web) {
    GTEST_SKIP() << "python3 is missing";
  }
  WatchProcess watch(dir(), {"-p", pattern_path_, "--reconnect=0", web->url() + "index.m3u8"});
  ASSERT_TRUE(
      watch.next_event([](const std::string& line) { return is_event(line, "ended"); }, 60s))
      << watch.errors();
  const std::vector<std::string> found = detections(watch);
  ASSERT_EQ(found.size(), Offsets.size()) << watch.errors();
  for (std::size_t at = 0; at < found.size(); ++at) {
    EXPECT_NEAR(*number_in(found[at], "start_s"), watch_testing::seconds_of(Offsets[at]), 0.06)
        << found[at];
  }
}

}  // namespace
