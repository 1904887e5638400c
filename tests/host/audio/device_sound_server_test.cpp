// The device endpoints and the whole program in real time against a real PulseAudio server,
// which scripts/sound-server starts for each test: a pipe source written as a microphone would
// be, and a null sink whose monitor hears what the card plays. They are skipped when not run
// under that script.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <future>
#include <iostream>
#include <sstream>

#include "host/audio/device_input.h"
#include "sound_files.h"
#include "sound_server.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using namespace std::chrono_literals;
using host_audio_testing::contains;
using host_audio_testing::find_pattern;
using host_audio_testing::level_ratio;
using host_audio_testing::MonitorRecording;
using host_audio_testing::PacedWriter;
using host_audio_testing::PatternMatch;
using host_audio_testing::poll_until;
using host_audio_testing::ProgramRun;
using host_audio_testing::SoundServer;
using host_audio_testing::SteadyTime;
using testing_support::read_bytes;
using testing_support::ScratchDirectory;
using testing_support::write_bytes;

constexpr std::size_t HeaderBytes = 44;
constexpr std::size_t PatternSamples = 18432;

class SoundServerTest : public testing::Test {
 protected:
  void SetUp() override {
    server_ = SoundServer::from_environment();
    if (!server_) {
      GTEST_SKIP() << "not under scripts/sound-server";
    }
    setenv("SDL_AUDIODRIVER", "pulseaudio", 1);
  }
  void TearDown() override { unsetenv("SDL_AUDIODRIVER"); }

  const SoundServer& server() const { return *server_; }
  bool pipewire() const { return server_->kind == SoundServer::Kind::PipeWire; }

  // The program in `scratch` with `keys` as its key script and these audio options.
  std::unique_ptr<ProgramRun> start_program(std::string_view keys,
                                            std::vector<std::string> audio_options) {
    write_bytes(scratch.file("keys.txt"), std::vector<std::uint8_t>(keys.begin(), keys.end()));
    std::vector<std::string> arguments{QUORVEL_PROGRAM, "--frontend=headless", "--clock=real",
                                       "--keys=keys.txt"};
    arguments.insert(arguments.end(), audio_options.begin(), audio_options.end());
    return std::make_unique<ProgramRun>(scratch.file(""), arguments, scratch.file("err.txt"));
  }
  std::string program_errors() const {
    const std::vector<std::uint8_t> bytes = read_bytes(scratch.file("err.txt"));
    return {bytes.begin(), bytes.end()};
  }
  static std::string source_option() {
    return std::string("--cd=device:") + SoundServer::PipeSource;
  }

  ScratchDirectory scratch;

 private:
  std::optional<SoundServer> server_;
};

std::size_t count_of(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
    ++count;
  }
  return count;
}

// The line of a screen dump, 0 to 24.
std::string dump_line(const std::string& path, int row) {
  std::ifstream in(path);
  std::string line;
  for (int i = 0; i <= row && std::getline(in, line); ++i) {
  }
  return line;
}

// The count on the top border of a pattern's box in a comparison screen's dump; -1: none.
int detection_count(const std::string& dump, int box) {
  const std::string line = dump_line(dump, 13 + 4 * (box - 1));
  const std::size_t label = line.find("Coincidences:");
  const std::size_t digits = line.find_first_of("0123456789", label + 13);
  if (label == std::string::npos || digits == std::string::npos) {
    return -1;
  }
  return std::stoi(line.substr(digits));
}

SteadyTime steady_time_of_file(const std::string& path) {
  // The file's modification time, on the steady clock by way of the two clocks' distance now.
  const auto modified = std::filesystem::last_write_time(path);
  const auto age = std::filesystem::file_time_type::clock::now() - modified;
  return std::chrono::steady_clock::now() -
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
}

double seconds(std::chrono::steady_clock::duration duration) {
  return std::chrono::duration<double>(duration).count();
}

// SDL's pulse backend waits for a capture device's data inside the server connection's main
// loop and closes the device by joining that wait: a source that has stopped delivering would
// hold the close for ever. The device still reports the stall once and closes.
TEST_F(SoundServerTest, AStarvedCaptureDeviceIsToldOnceAndClosesAnyway) {
  std::ostringstream notices;
  auto input = host::DeviceInput::open(std::string(SoundServer::PipeSource), "CD", notices);
  ASSERT_TRUE(input.ok()) << input.error();
  std::vector<std::uint8_t> captured;
  {
    PacedWriter writer(server().fifo, 1);
    input.value()->device().start([] {});
    std::vector<std::uint8_t> chunk(1024);
    ASSERT_TRUE(poll_until(10s, [&] {
      const std::size_t got = input.value()->read(chunk);
      captured.insert(captured.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
      return captured.size() >= 6144;
    }));
    writer.starve();
    if (pipewire()) {
      GTEST_SKIP() << "PipeWire's pipe source plays silence when its writer stops: it never "
                      "starves";
    }
    // Whatever was on its way arrives; then nothing, and after half a second one notice.
    ASSERT_TRUE(poll_until(5s, [&] {
      input.value()->read(chunk);
      return !notices.str().empty();
    }));
    const std::vector<std::uint8_t> written = writer.written();
    EXPECT_NE(std::search(written.begin(), written.end(), captured.begin(), captured.end()),
              written.end())
        << "the device did not deliver the written samples unchanged";
  }
  std::this_thread::sleep_for(700ms);
  std::vector<std::uint8_t> chunk(1024);
  EXPECT_EQ(input.value()->read(chunk), 0u);
  EXPECT_EQ(notices.str(),
            "quorvel: CD: capture device 'quorvel_pipe' has delivered nothing for half a second; "
            "silence until it delivers again\n");

  // Closed on a thread of the test's own, which the test leaves behind if the close hangs.
  auto closed = std::make_shared<std::promise<void>>();
  std::future<void> done = closed->get_future();
  std::thread([device = std::move(input.value()), closed]() mutable {
    device.reset();
    closed->set_value();
  }).detach();
  EXPECT_EQ(done.wait_for(3s), std::future_status::ready) << "closing the device hung";
}

// The whole program as a person uses it, against the server: RECORD, PLAY, a COMPARISON that
// finds the pattern written into the source again, and EXIT after the source has starved. The
// keys come at fixed times of the program's clock; the test waits on what the program does (the
// pattern file, the sink's monitor, its screen dumps, the log) and looks closely at what it
// heard only once the program has ended, so that a slow build or a busy machine delays the test
// but does not make it miss what it waits for.
TEST_F(SoundServerTest, RecordPlayComparisonAndExitThroughTheServer) {
  // Under ThreadSanitizer the program's recording takes several times its three seconds, and the
  // keys of a real-time schedule land in the wrong screens; under AddressSanitizer the same
  // happens with PipeWire, whose streams start more slowly.
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "the program is too slow under ThreadSanitizer for a real-time key schedule";
#elif defined(__SANITIZE_ADDRESS__)
  if (pipewire()) {
    GTEST_SKIP() << "the program is too slow under AddressSanitizer for PipeWire and a real-time "
                    "key schedule";
  }
#endif
  PacedWriter writer(server().fifo, 2);
  // Program times: power-on marked by a dump, RECORD Pattern-1 at 5.3 s, PLAY Pattern-1 at
  // 13.6 s, COMPARISON at 22.5 s and its screen dumped a second later, back to the menu at
  // 37.5 s and EXIT at 38.1 s.
  const std::string_view keys =
      "dump on.txt\nwait 4\nkey Space\nwait 1\nkey Down\nwait 0.3\nkey Enter\n"
      "wait 8\nkey Down\nwait 0.3\nkey Enter\n"
      "wait 8\nkey Esc\nwait 0.3\nkey Up\nwait 0.3\nkey Up\nwait 0.3\nkey Enter\n"
      "wait 1\ndump comparing.txt\n"
      "wait 14\ndump comparison.txt\nkey Esc\nwait 0.3\nkey Esc\nwait 0.3\ndump exit.txt\n"
      "key Enter\nwait 10\n";
  auto program = start_program(keys, {source_option(), "--line-in=silence", "--mic=silence",
                                      std::string("--output=device:") + SoundServer::NullSink});
  const auto exists = [&](const char* name) { return std::filesystem::exists(scratch.file(name)); };

  // RECORD: the pattern file; what had been written by then holds it.
  const std::string pattern_path = scratch.file("pattern1.wav");
  ASSERT_TRUE(poll_until(30s, [&] { return exists("pattern1.wav"); })) << program_errors();
  const std::vector<std::uint8_t> written = writer.written();
  const std::vector<std::uint8_t> file = read_bytes(pattern_path);
  ASSERT_EQ(file.size(), HeaderBytes + PatternSamples);
  const std::vector<std::uint8_t> pattern(file.begin() + HeaderBytes, file.end());

  // PLAY, heard at the null sink's monitor from the end of the recording (so the pattern passing
  // through live while it was recorded is not heard whole) until the comparison is on the screen
  // (the pattern is written into the source again after that), or on PulseAudio until the
  // pattern has arrived bit for bit.
  const std::string monitor_path = scratch.file("monitor.raw");
  const SteadyTime recording_started = std::chrono::steady_clock::now();
  {
    const MonitorRecording recording(monitor_path);
    poll_until(60s, 20ms, [&] {
      return exists("comparing.txt") ||
             (!pipewire() && contains(read_bytes(monitor_path), pattern));
    });
  }
  const std::vector<std::uint8_t> heard = read_bytes(monitor_path);

  // COMPARISON: once its screen is up, the pattern written again is detected; the log line comes
  // with the screen's count, in the same step of the comparison.
  ASSERT_TRUE(poll_until(60s, [&] { return exists("comparing.txt"); })) << program_errors();
  ASSERT_EQ(detection_count(scratch.file("comparing.txt"), 1), 0)
      << "no comparison on the screen a second after its key";
  const std::string listing = scratch.file("listing.lst");
  const auto listed = [&] {
    return std::filesystem::exists(listing) ? std::filesystem::file_size(listing) : 0;
  };
  const auto before = listed();
  const SteadyTime last_sample = writer.write_and_wait(pattern);
  ASSERT_TRUE(poll_until(10s, [&] { return listed() > before; })) << "no detection";
  const auto detected = std::chrono::steady_clock::now();

  // EXIT with the source starved for good.
  writer.starve();
  const std::optional<int> status = program->wait_for_exit(60s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 1) << program_errors();
  const double exit_time =
      seconds(program->ended_at() - steady_time_of_file(scratch.file("exit.txt")));

  const PatternMatch record = find_pattern(pattern, written);
  std::cout << "RECORD from the pipe source: r = " << record.r << ", level "
            << level_ratio(std::span(written).subspan(record.offset, PatternSamples), pattern)
            << " of what was written (" << (record.exact ? "" : "not ") << "bit for bit; "
            << writer.dropped() << " samples found the FIFO full)\n";
  if (pipewire()) {
    // PipeWire takes the source through its own graph (float samples at 48 kHz) and back, which
    // takes the top of the band off: the same sound, not the same samples.
    EXPECT_GT(record.r, 0.5);
  } else {
    EXPECT_TRUE(record.exact) << "the pattern is not a stretch of what was written";
  }
  const PatternMatch play = find_pattern(pattern, heard);
  const SteadyTime play_key = steady_time_of_file(scratch.file("on.txt")) + 13600ms;
  std::cout << "PLAY at the null sink's monitor: r = " << play.r << " at sample " << play.offset
            << " of " << heard.size() << " recorded, level "
            << (heard.size() >= play.offset + PatternSamples
                    ? level_ratio(pattern, std::span(heard).subspan(play.offset, PatternSamples))
                    : 0)
            << " of the pattern (" << (play.exact ? "" : "not ") << "bit for bit); about "
            << static_cast<double>(play.offset) / 6144 - seconds(play_key - recording_started)
            << " s after the PLAY key\n";
  if (pipewire()) {
    EXPECT_GT(play.r, 0.5);
  } else {
    EXPECT_TRUE(play.exact) << "PLAY did not reach the sink whole";
  }
  std::cout << "From the pattern's last sample into the source to the detection: "
            << seconds(detected - last_sample) << " s\n";
  std::cout << "From EXIT with a starved source to the end of the program: " << exit_time << " s\n";
  // A program that waited for the starved device would wait out the whole minute; a busy
  // machine under a sanitizer takes seconds to end even when it does not.
  EXPECT_LT(exit_time, 15.0) << "EXIT waits for the starved device";
  // Pattern-1's box counts the one detection (the noise around it matches nothing).
  EXPECT_EQ(detection_count(scratch.file("comparison.txt"), 1), 1);
  // PipeWire's pipe source plays silence once its writer stops: it never starves.
  EXPECT_EQ(count_of(program_errors(), "has delivered nothing for half a second"),
            pipewire() ? 0u : 1u)
      << program_errors();
}

// What --list-devices prints under the server: the names that device:NAME takes, and an unknown
// name is one line and exit status 2 whichever option gives it.
TEST_F(SoundServerTest, ListDevicesNamesTheServersDevicesAndAnUnknownNameIsRefused) {
  auto listing = std::make_unique<ProgramRun>(
      scratch.file(""), std::vector<std::string>{QUORVEL_PROGRAM, "--list-devices"},
      scratch.file("err.txt"));
  ASSERT_EQ(listing->wait_for_exit(20s), 0) << program_errors();
  EXPECT_EQ(program_errors(),
            "Audio driver: pulseaudio\n"
            "Capture devices (--line-in, --cd, --mic=device:NAME):\n"
            "  quorvel_pipe\n"
            "Playback devices (--output=device:NAME):\n"
            "  quorvel_null\n");

  const std::pair<const char*, const char*> unknown[] = {
      {"--cd=device:quorvel_null",
       "quorvel: --cd: no capture device is named 'quorvel_null' (--list-devices lists them)\n"},
      {"--mic=device:nowhere",
       "quorvel: --mic: no capture device is named 'nowhere' (--list-devices lists them)\n"},
      {"--output=device:quorvel_pipe",
       "quorvel: --output: no playback device is named 'quorvel_pipe' (--list-devices lists "
       "them)\n"},
  };
  for (const auto& [option, message] : unknown) {
    auto program = start_program("", {option});
    EXPECT_EQ(program->wait_for_exit(20s), 2) << option;
    EXPECT_EQ(program_errors(), message);
  }
}

// A power-off (here the termination signal of a headless run; Ctrl+F12 in the terminal is the
// same call) with every input on a source that has never delivered.
TEST_F(SoundServerTest, PowerOffWithAStarvedSourceEndsTheProgram) {
  auto program = start_program("wait 60\n", {source_option()});  // line and microphone too
  // The card has gone on without the devices and said so, once for each input (PipeWire's
  // pipe source plays silence instead of starving).
  ASSERT_TRUE(poll_until(15s, [&] {
    return pipewire() || count_of(program_errors(), "has delivered nothing for half a second") == 3;
  })) << program_errors();
  // Past the start, where the null sink's stream takes a second or two to begin playing and the
  // card's last output waits for it.
  std::this_thread::sleep_for(3s);
  const auto signalled = std::chrono::steady_clock::now();
  kill(program->pid(), SIGTERM);
  // Closing a starved device joins a wait for data that never comes: a program that waited for
  // it would never end. How long the end takes depends on the machine, so it is only told.
  const std::optional<int> status = program->wait_for_exit(20s);
  ASSERT_TRUE(status.has_value()) << "power-off waits for the starved devices";
  EXPECT_EQ(*status, 128 + SIGTERM) << program_errors();  // the power going off, by a signal
  std::cout << "From power-off with three starved inputs to the end of the program: "
            << seconds(program->ended_at() - signalled) << " s\n";
}

// The server killed in the middle of a comparison: the comparison goes on, on silence, each
// device that went says so once, and EXIT works.
TEST_F(SoundServerTest, TheServerKilledMidComparisonLeavesTheComparisonRunning) {
  PacedWriter writer(server().fifo, 3);
  // RECORD Pattern-1 at 3.3 s, COMPARISON at 12.2 s, the server killed at 17 s, EXIT at 28.2 s.
  const std::string_view keys =
      "wait 2\nkey Space\nwait 1\nkey Down\nwait 0.3\nkey Enter\n"
      "wait 8\nkey Esc\nwait 0.3\nkey Up\nwait 0.3\nkey Up\nwait 0.3\nkey Enter\n"
      "wait 6\ndump after-kill.txt\nwait 9\ndump later.txt\n"
      "key Esc\nwait 0.3\nkey Esc\nwait 0.3\nkey Enter\nwait 10\n";
  const auto started = std::chrono::steady_clock::now();
  auto program = start_program(keys, {source_option(), "--line-in=silence", "--mic=silence",
                                      std::string("--output=device:") + SoundServer::NullSink});
  std::this_thread::sleep_until(started + 17s);
  writer.starve();
  ASSERT_EQ(kill(server().pid, SIGKILL), 0);

  const std::optional<int> status = program->wait_for_exit(30s);
  ASSERT_TRUE(status.has_value()) << "the program did not end";
  EXPECT_EQ(*status, 1) << program_errors();
  const std::string errors = program_errors();
  EXPECT_EQ(count_of(errors, "quorvel: CD: capture device 'quorvel_pipe' is gone"), 1u) << errors;
  EXPECT_EQ(count_of(errors, "quorvel: output: playback device 'quorvel_null' is gone"), 1u)
      << errors;
  // Blocks went on after the kill: new coincidences entered Pattern-1's history.
  std::cout << "What the program said:\n" << errors;
  EXPECT_NE(dump_line(scratch.file("after-kill.txt"), 14),
            dump_line(scratch.file("later.txt"), 14));
}

}  // namespace
