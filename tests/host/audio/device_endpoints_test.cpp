#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include "host/audio/device_input.h"
#include "host/audio/device_output.h"
#include "sound_files.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using namespace std::chrono_literals;
using testing_support::read_bytes;
using testing_support::ScratchDirectory;
using testing_support::write_bytes;

// What the machine's doorbell is to the endpoints: rung from SDL's audio thread.
class Doorbell {
 public:
  void ring() {
    const std::lock_guard lock(mutex_);
    ++rings_;
    rung_.notify_all();
  }
  void wait_briefly() {
    std::unique_lock lock(mutex_);
    const int seen = rings_;
    rung_.wait_for(lock, 100ms, [&] { return rings_ != seen; });
  }
  int rings() {
    const std::lock_guard lock(mutex_);
    return rings_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable rung_;
  int rings_ = 0;
};

// SDL's disk driver: a capture device reads raw samples in the device's format (here the card's
// own) from SDL_DISKAUDIOFILEIN, or from the file a device name names, then gives silence; a
// playback device writes them to SDL_DISKAUDIOFILE. Each buffer of 256 samples takes about
// 41 ms, as a device's clock would.
class DiskDriverTest : public testing::TestWithParam<bool> {
 protected:
  DiskDriverTest() {
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILEIN", scratch.file("default-in.raw").c_str(), 1);
    setenv("SDL_DISKAUDIOFILE", scratch.file("default-out.raw").c_str(), 1);
  }
  ~DiskDriverTest() override {
    for (const char* name : {"SDL_AUDIODRIVER", "SDL_DISKAUDIOFILEIN", "SDL_DISKAUDIOFILE"}) {
      unsetenv(name);
    }
  }

  bool named_device() const { return GetParam(); }
  // The file the device under test uses, and the device name that selects it.
  std::string device_file(const char* direction) const {
    return named_device() ? scratch.file(std::string("named-") + direction + ".raw")
                          : scratch.file(std::string("default-") + direction + ".raw");
  }
  std::optional<std::string> device_name(const char* direction) const {
    return named_device() ? std::optional(device_file(direction)) : std::nullopt;
  }

  ScratchDirectory scratch;
  Doorbell doorbell;
  std::ostringstream notices;
};

std::vector<std::uint8_t> known_signal(std::size_t count) {
  std::vector<std::uint8_t> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    samples[i] = static_cast<std::uint8_t>(i * 37 % 127 + 1);  // never the silent 0x80
  }
  return samples;
}

TEST_P(DiskDriverTest, CaptureDeliversTheDeviceSamplesBitForBit) {
  const std::vector<std::uint8_t> signal = known_signal(5000);
  write_bytes(device_file("in"), signal);
  auto input = host::DeviceInput::open(device_name("in"), "the CD", notices);
  ASSERT_TRUE(input.ok()) << input.error();
  EXPECT_TRUE(input.value()->self_paced());

  std::vector<std::uint8_t> chunk(700);
  EXPECT_EQ(input.value()->read(chunk), 0u);  // nothing before the device runs
  input.value()->device().start([this] { doorbell.ring(); });
  std::vector<std::uint8_t> captured;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (captured.size() < signal.size() + 1000 && std::chrono::steady_clock::now() < deadline) {
    doorbell.wait_briefly();
    const std::size_t got = input.value()->read(chunk);
    captured.insert(captured.end(), chunk.begin(),
                    chunk.begin() + static_cast<std::ptrdiff_t>(got));
  }
  input.value()->device().stop();

  ASSERT_GE(captured.size(), signal.size() + 1000);
  EXPECT_TRUE(std::equal(signal.begin(), signal.end(), captured.begin()));
  // After the file, the device delivers silence.
  EXPECT_TRUE(std::all_of(captured.begin() + static_cast<std::ptrdiff_t>(signal.size()),
                          captured.end(), [](std::uint8_t sample) { return sample == 0x80; }));
  EXPECT_GT(doorbell.rings(), 0);
}

TEST_P(DiskDriverTest, PlaybackPlaysTheSamplesItIsGiven) {
  const std::vector<std::uint8_t> signal = known_signal(6000);
  {
    auto output = host::DeviceOutput::open(device_name("out"), notices);
    ASSERT_TRUE(output.ok()) << output.error();
    EXPECT_TRUE(output.value()->self_paced());
    output.value()->device().start([this] { doorbell.ring(); });
    // As the card does: as much as there is room for, the rest when the device has played some.
    std::span<const std::uint8_t> left(signal);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!left.empty() && std::chrono::steady_clock::now() < deadline) {
      const std::size_t taken = output.value()->write(left);
      EXPECT_LE(taken, host::DeviceOutput::RingSamples);
      left = left.subspan(taken);
      if (!left.empty()) {
        doorbell.wait_briefly();
      }
    }
    ASSERT_TRUE(left.empty());
    output.value()->finish();  // what was queued is played before the device stops
  }

  // The device plays silence before the first samples arrive and after the last.
  const std::vector<std::uint8_t> played = read_bytes(device_file("out"));
  const auto first = std::find_if(played.begin(), played.end(),
                                  [](std::uint8_t sample) { return sample != 0x80; });
  ASSERT_GE(played.end() - first, static_cast<std::ptrdiff_t>(signal.size()));
  EXPECT_TRUE(std::equal(signal.begin(), signal.end(), first));
  EXPECT_TRUE(std::all_of(first + static_cast<std::ptrdiff_t>(signal.size()), played.end(),
                          [](std::uint8_t sample) { return sample == 0x80; }));
}

INSTANTIATE_TEST_SUITE_P(DefaultAndNamedDevice, DiskDriverTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& param) {
                           return param.param ? "Named" : "Default";
                         });

}  // namespace
