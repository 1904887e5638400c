// quorvel-watch publishing to a real Mosquitto broker beside the test, which is killed and
// started again while the service watches: nothing made meanwhile is lost.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include "mqtt_broker.h"
#include "support/child_process.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"
#include "watch_process.h"
#include "watch_sounds.h"

namespace {

using event_outputs_testing::BrokerOptions;
using event_outputs_testing::MqttBroker;
using event_outputs_testing::Subscriber;
using testing_support::wav_file;
using watch_testing::Block;
using watch_testing::Bytes;
using watch_testing::is_event;
using watch_testing::WatchProcess;
using namespace std::chrono_literals;

// Opening a FIFO for writing blocks until a reader has it open, so the call also waits for the
// watch to take up its source. An ASSERT that fails here ends only this helper, not the test that
// called it.
void write_to_fifo(const std::string& fifo, const Bytes& bytes) {
  const int descriptor = open(fifo.c_str(), O_WRONLY);
  ASSERT_GE(descriptor, 0);
  // One write may take fewer bytes than offered, so each turn goes on from what was taken.
  std::size_t written = 0;
  while (written < bytes.size()) {
    const ssize_t done = write(descriptor, bytes.data() + written, bytes.size() - written);
    ASSERT_GT(done, 0);
    written += static_cast<std::size_t>(done);
  }
  close(descriptor);
}

TEST(WatchMqtt, EventsMadeWhileTheBrokerIsAwayAreDeliveredWhenItIsBack) {
  testing_support::ScratchDirectory directory;
  BrokerOptions persistent;
  persistent.persistent = true;
  MqttBroker broker(directory, persistent);
  broker.start();
  Subscriber subscriber(broker, "home/#", "checker");
  const Bytes pattern = watch_testing::loud_noise(3);
  const std::string pattern_path = directory.file("bell.wav");
  {
    // Built from iterators, the string keeps the whole WAV file, zero bytes included; made from a
    // plain char pointer it would stop at the first zero.
    const Bytes file = wav_file(pattern);
    testing_support::write_text(pattern_path, std::string(file.begin(), file.end()));
  }
  const std::string fifo = directory.file("door.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  WatchProcess watch(directory.path().string(),
                     {"-p", pattern_path, "--mqtt=" + broker.url("home"),
                      "--mqtt-spool=" + directory.file("spool"), "door=" + fifo});
  // Online has to reach the subscriber first, so that the watch is known to have had its
  // connection before the broker is killed.
  ASSERT_TRUE(subscriber.saw("1 0 home/status online")) << watch.errors();

  write_to_fifo(fifo, wav_file(watch_testing::recording_with(pattern, 4, {Block + 10})));
  ASSERT_TRUE(watch.next_event([](const std::string& line) { return is_event(line, "detection"); }))
      << watch.errors();
  const std::string bell = "1 0 home/door/bell ";
  // Standard output tells of the detection apart from the broker. Waiting for the subscriber's
  // copy as well keeps front() off an empty list and gets the first message through before the
  // kill.
  ASSERT_TRUE(
      testing_support::poll_until([&] { return !subscriber.lines_starting(bell).empty(); }));
  const std::string first = subscriber.lines_starting(bell).front();

  // The broker is down before the second sound is written and comes back only after its detection
  // was read from standard output, so that event is certain to be made during the outage.
  broker.kill();
  write_to_fifo(fifo, wav_file(watch_testing::recording_with(pattern, 4, {Block + 20}, 5)));
  ASSERT_TRUE(watch.next_event([](const std::string& line) { return is_event(line, "detection"); }))
      << "made while the broker is away: " << watch.errors();
  broker.start();
  // QoS 1 may bring the first again (the broker restored it unacknowledged), perhaps in the
  // same moment as the second.
  EXPECT_TRUE(testing_support::poll_until([&] {
    const std::vector<std::string> lines = subscriber.lines_starting(bell);
    return std::any_of(lines.begin(), lines.end(),
                       [&first](const std::string& line) { return line != first; });
  })) << watch.errors();
  watch.signal(SIGTERM);
  EXPECT_EQ(watch.wait_for_exit(), 0) << watch.errors();
  EXPECT_TRUE(subscriber.saw("1 0 home/status offline"));
}

}  // namespace
