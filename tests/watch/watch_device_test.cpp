// quorvel-watch on a sound server's source (device:NAME), under a private server from
// scripts/sound-server: a pattern played into the server's pipe source is detected, and a
// source that then delivers nothing at all does not hold up the end.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "host/audio/sound_server.h"
#include "support/scratch_directory.h"
#include "support/test_recordings.h"
#include "watch_process.h"
#include "watch_sounds.h"

namespace {

using namespace std::chrono_literals;
using host_audio_testing::PacedWriter;
using host_audio_testing::SoundServer;
using watch_testing::is_event;
using watch_testing::WatchProcess;

TEST(WatchDevice, ASoundServersSourceIsWatchedAndAStarvedOneEndsInASecond) {
  const auto server = SoundServer::from_environment();
  if (!server) {
    GTEST_SKIP() << "not run under scripts/sound-server";
  }
  const testing_support::ScratchDirectory directory;
  const watch_testing::Bytes pattern = watch_testing::loud_noise(7);
  const std::string pattern_path = directory.write("bell.wav", testing_support::wav_file(pattern));
  PacedWriter writer(server->fifo, 3);
  WatchProcess watch(directory.path().string(),
                     {"-p", pattern_path, std::string("device:") + SoundServer::PipeSource});
  ASSERT_TRUE(
      watch.next_event([](const std::string& line) { return is_event(line, "connected"); }, 20s))
      << watch.errors();
  writer.write_and_wait(pattern);
  const auto detection = watch.next_event(
      [](const std::string& line) { return is_event(line, "detection", "bell"); }, 30s);
  ASSERT_TRUE(detection) << watch.errors();
  EXPECT_EQ(watch_testing::event_of(*detection).at("source"), "quorvel_pipe") << *detection;
  // The server's pipe source gives nothing while nothing is written: its driver waits without
  // end, and the service ends all the same.
  writer.starve();
  std::this_thread::sleep_for(1s);
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(10s), 0) << watch.errors();
}

}  // namespace
