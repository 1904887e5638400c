// Network streams from real servers beside the test: Icecast (scripts/stream-server) in each
// format a station sends, with its ICY titles, a server that stalls or dies; an HLS playlist
// from a web server; servers that refuse.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "encoded_sounds.h"
#include "host/audio/sound_files.h"
#include "host_files/sound_file_decoder.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/stream_server.h"

namespace {

using host_files_testing::burst_onsets;
using host_files_testing::decode_all;
using host_files_testing::Decoded;
using testing_support::ScratchDirectory;
using namespace std::chrono_literals;

constexpr double SoundSeconds = 5.0;
const std::vector<double> BurstStarts = {1.0, 2.5, 4.0};

class SoundStreams : public testing::Test {
 protected:
  void SetUp() override {
    sound_ = scratch_.file("bursts.wav");
    host_files_testing::write_bursts(sound_, 44100, 2, SoundSeconds, BurstStarts);
  }
  ScratchDirectory scratch_;
  std::string sound_;
};

// The bursts keep their spacing to the sample, and the first is where the stream started
// plus the encoder's delay; the listener joins as the stream starts, give or take the
// server's burst, hence the wider bound on the first.
void expect_bursts(const Decoded& decoded, double late_s, const std::string& how) {
  const std::vector<long> onsets = burst_onsets(decoded.values);
  ASSERT_EQ(onsets.size(), BurstStarts.size()) << how;
  EXPECT_NEAR(static_cast<double>(onsets[0]) / host_files::CardRateHz, BurstStarts[0] + late_s, 0.1)
      << how;
  for (std::size_t at = 1; at < onsets.size(); ++at) {
    EXPECT_NEAR(static_cast<double>(onsets[at] - onsets[0]),
                (BurstStarts[at] - BurstStarts[0]) * host_files::CardRateHz, 2)
        << how << ": burst " << at;
  }
}

TEST_F(SoundStreams, IcecastInEveryFormatAStationSends) {
  struct Case {
    const char* format;
    double late_s;  // the encoder's delay, which a header-less stream does not state
  };
  for (const Case test_case : {Case{"mp3", 1105.0 / 44100}, Case{"aac", 1024.0 / 44100},
                               Case{"ogg", 0}, Case{"opus", 0}}) {
    auto server = testing_support::StreamServer::start(sound_, test_case.format);
    if (!server) {
      GTEST_SKIP() << "icecast2, ffmpeg or curl is missing";
    }
    const Decoded decoded = decode_all(server->url());
    ASSERT_TRUE(decoded.opened) << decoded.failure;
    EXPECT_EQ(decoded.failure, "") << test_case.format;
    EXPECT_TRUE(decoded.live);
    EXPECT_LT(decoded.duration_s, 0);
    expect_bursts(decoded, test_case.late_s, test_case.format);
  }
}

// The station's title as it starts and as it changes, each told once.
TEST_F(SoundStreams, IcyTitlesAreToldAsTheyChange) {
  auto server = testing_support::StreamServer::start(sound_, "mp3", "First Song");
  if (!server) {
    GTEST_SKIP() << "icecast2, ffmpeg or curl is missing";
  }
  std::vector<std::string> titles;
  host_files::DecodeOptions options;
  options.title_changed = [&titles](const std::string& title) { titles.push_back(title); };
  auto decoder = host_files::SoundFileDecoder::open(server->url(), options);
  ASSERT_TRUE(decoder.ok()) << decoder.error();
  // The first title comes with the first metadata after a second of the stream's bytes.
  std::vector<std::uint8_t> block(host_files::CardRateHz / 4);
  while (titles.empty() && decoder->read(block).value() == block.size()) {
  }
  ASSERT_EQ(titles, std::vector<std::string>{"First Song"});
  ASSERT_TRUE(server->control({"title", "Second \xC3\xA9"}));
  while (decoder->read(block).value() > 0) {
  }
  EXPECT_EQ(titles, (std::vector<std::string>{"First Song", "Second \xC3\xA9"}));
}

// A server that stops answering is a stall after the stall timeout; one that dies is an end or
// a failure, never a hang; an interruption ends an open that waits.
TEST_F(SoundStreams, AServerThatStallsOrDiesEndsTheRead) {
  auto server = testing_support::StreamServer::start(sound_, "mp3");
  if (!server) {
    GTEST_SKIP() << "icecast2, ffmpeg or curl is missing";
  }
  host_files::DecodeOptions options;
  options.stall_timeout = 500ms;
  std::vector<std::uint8_t> block(host_files::CardRateHz / 4);
  {
    auto decoder = host_files::SoundFileDecoder::open(server->url(), options);
    ASSERT_TRUE(decoder.ok()) << decoder.error();
    ASSERT_EQ(decoder->read(block).value(), block.size());
    ASSERT_TRUE(server->control({"pause"}));
    common::Result<std::size_t> read = decoder->read(block);
    while (read.ok() && *read > 0) {
      read = decoder->read(block);  // what the server had sent before it stopped
    }
    ASSERT_FALSE(read.ok());
    EXPECT_EQ(read.error(),
              "cannot read the stream " + server->url() + ": the stream stalled for 0.5 s");
  }
  std::atomic<bool> stop{false};
  options.stall_timeout = 60s;
  options.interrupted = [&stop] { return stop.load(); };
  std::thread interrupter([&stop] {
    std::this_thread::sleep_for(300ms);
    stop = true;
  });
  const auto waiting = host_files::SoundFileDecoder::open(server->url(), options);
  interrupter.join();
  ASSERT_FALSE(waiting.ok());
  EXPECT_EQ(waiting.error(), "cannot read the stream " + server->url() + ": interrupted");
  ASSERT_TRUE(server->control({"resume"}));

  auto decoder = host_files::SoundFileDecoder::open(server->url());
  ASSERT_TRUE(decoder.ok()) << decoder.error();
  ASSERT_EQ(decoder->read(block).value(), block.size());
  ASSERT_TRUE(server->control({"stop"}));
  common::Result<std::size_t> read = decoder->read(block);
  while (read.ok() && *read > 0) {
    read = decoder->read(block);
  }
  if (!read.ok()) {
    EXPECT_EQ(read.error().find('\n'), std::string::npos);
  }
}

TEST_F(SoundStreams, AnHlsPlaylistIsReadSegmentBySegment) {
  const std::string site = scratch_.file("site");
  std::filesystem::create_directory(site);
  if (!host_files_testing::encode(
          sound_, {"-c:a", "aac", "-f", "hls", "-hls_time", "1", "-hls_playlist_type", "vod"},
          site + "/index.m3u8")) {
    GTEST_SKIP() << "ffmpeg cannot make an HLS playlist";
  }
  auto web = testing_support::WebServer::start(site);
  if (!web) {
    GTEST_SKIP() << "python3 is missing";
  }
  const Decoded decoded = decode_all(web->url() + "index.m3u8");
  ASSERT_TRUE(decoded.opened) << decoded.failure;
  EXPECT_EQ(decoded.failure, "");
  EXPECT_TRUE(decoded.live);
  // AAC in MPEG-TS states no priming: one frame of FFmpeg's encoder late.
  const std::vector<long> onsets = burst_onsets(decoded.values);
  ASSERT_EQ(onsets.size(), BurstStarts.size());
  for (std::size_t at = 0; at < onsets.size(); ++at) {
    EXPECT_NEAR(static_cast<double>(onsets[at]), (BurstStarts[at] + 1024.0 / 44100) * 6144, 2)
        << at;
  }
}

// A server that is not there and a stream it does not have: one line each, at once.
TEST_F(SoundStreams, RefusalsSayWhy) {
  auto site = scratch_.file("site");
  std::filesystem::create_directory(site);
  auto web = testing_support::WebServer::start(site);
  if (!web) {
    GTEST_SKIP() << "python3 is missing";
  }
  const std::string nowhere =
      "http://127.0.0.1:" + std::to_string(testing_support::free_port()) + "/live.mp3";
  struct Case {
    std::string url;
    std::string failure;
  };
  const Case cases[] = {
      {nowhere, "cannot read the stream " + nowhere + ": Connection refused"},
      {web->url() + "missing.mp3",
       "cannot read the stream " + web->url() + "missing.mp3: Server returned 404 Not Found"},
      {"http://listener:secret@127.0.0.1:1/x.mp3",
       "cannot read the stream http://listener:***@127.0.0.1:1/x.mp3: Connection refused"},
  };
  for (const Case& test_case : cases) {
    const auto decoder = host_files::SoundFileDecoder::open(test_case.url);
    ASSERT_FALSE(decoder.ok()) << test_case.url;
    EXPECT_EQ(decoder.error(), test_case.failure);
  }
}

}  // namespace
