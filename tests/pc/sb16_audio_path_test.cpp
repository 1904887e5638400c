#include "pc/sb16_audio_path.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

#include "pc/services.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;
using testing_support::seconds;

constexpr std::uint16_t Base = 0x220;
constexpr std::uint32_t Buffer = 0x20000;  // page 2, offset 0

// An input whose sample n is n mod 256, so that a lost or repeated sample shows.
class RampInput final : public pc::AudioInput {
 public:
  explicit RampInput(bool self_paced = false) : self_paced_(self_paced) {}
  std::size_t read(std::span<std::uint8_t> samples) override {
    std::size_t count = samples.size();
    if (self_paced_) {
      count = std::min(count, deliverable);
      deliverable -= count;
    }
    for (std::size_t i = 0; i < count; ++i) {
      samples[i] = static_cast<std::uint8_t>(next++);
    }
    return count;
  }
  bool self_paced() const override { return self_paced_; }

  std::uint64_t next = 0;
  std::size_t deliverable = 0;  // self-paced: what the "device" has delivered

 private:
  bool self_paced_;
};

class RecordingOutput final : public pc::AudioOutput {
 public:
  std::size_t write(std::span<const std::uint8_t> samples) override {
    if (!accepting) {
      return 0;
    }
    const std::size_t taken = std::min(samples.size(), most_per_write);
    written.insert(written.end(), samples.begin(),
                   samples.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
  }
  void finish() override { finished = true; }
  std::vector<std::uint8_t> written;
  bool finished = false;
  bool accepting = true;  // false: a device that has not started yet takes nothing
  std::size_t most_per_write = std::numeric_limits<std::size_t>::max();
};

int card_interrupts = 0;
pc::Nanoseconds last_interrupt_at = 0;
void card_interrupt() {
  pc::port_in(Base + 0x0E);
  pc::port_out(0x20, 0x20);
  ++card_interrupts;
  last_interrupt_at = pc::Machine::current().clock().now();
}

void dsp_write(std::uint8_t value) {
  while ((pc::port_in(Base + 0x0C) & 0x80) != 0) {
  }
  pc::port_out(Base + 0x0C, value);
}

// Channel 1 at Buffer for `length` bytes; mode 0x45 writes memory, 0x49 reads it, +0x10 auto.
void program_dma(std::uint8_t mode, std::uint16_t length) {
  pc::port_out(0x0A, 0x05);
  pc::port_out(0x0C, 0);
  pc::port_out(0x0B, mode);
  pc::port_out(0x02, Buffer & 0xFF);
  pc::port_out(0x02, (Buffer >> 8) & 0xFF);
  pc::port_out(0x83, static_cast<std::uint8_t>(Buffer >> 16));
  pc::port_out(0x03, static_cast<std::uint8_t>((length - 1) & 0xFF));
  pc::port_out(0x03, static_cast<std::uint8_t>((length - 1) >> 8));
  pc::port_out(0x0A, 0x01);
}

void start_dsp(std::uint8_t command, std::uint16_t length) {
  dsp_write(command);
  dsp_write(0x00);
  dsp_write(static_cast<std::uint8_t>((length - 1) & 0xFF));
  dsp_write(static_cast<std::uint8_t>((length - 1) >> 8));
}

void write_mixer(std::initializer_list<std::pair<std::uint8_t, std::uint8_t>> writes) {
  for (const auto& [index, value] : writes) {
    pc::port_out(Base + 0x04, index);
    pc::port_out(Base + 0x05, value);
  }
}

// The mixer as the program sets it for capture from CD: the start-up levels, CD to the ADC.
void route_cd_to_adc() {
  write_mixer(
      {{0x36, 28 << 3}, {0x37, 28 << 3}, {0x3D, 0x04}, {0x3E, 0x02}, {0x3F, 0xC0}, {0x40, 0xC0}});
}

void wait_for_interrupts(int count) {
  while (card_interrupts < count) {
    pc::Machine::current().idle();
  }
}

class AudioPathTest : public MachineTest {
 protected:
  AudioPathTest() {
    card_interrupts = 0;
    config.cd = cd;
    config.output = output;
  }
  void enable_card_interrupt() {
    pc::dos::set_vector(0x0D, card_interrupt);
    pc::port_out(0x21, pc::port_in(0x21) & ~0x20);
    pc::sti();
  }
  std::vector<std::uint8_t> buffer(std::size_t length) {
    const std::uint8_t* start = pc::physical(Buffer);
    return {start, start + length};
  }
  static bool consecutive(const std::vector<std::uint8_t>& samples) {
    for (std::size_t i = 1; i < samples.size(); ++i) {
      if (samples[i] != static_cast<std::uint8_t>(samples[i - 1] + 1)) {
        return false;
      }
    }
    return true;
  }

  std::shared_ptr<RampInput> cd = std::make_shared<RampInput>();
  std::shared_ptr<RecordingOutput> output = std::make_shared<RecordingOutput>();
};

TEST_F(AudioPathTest, SingleCycleCaptureTakesTheInputBitForBitAndInterruptsAtItsEnd) {
  std::vector<std::uint8_t> captured;
  pc::Nanoseconds started = 0;
  std::uint64_t heard_before = 0;
  run_program([&] {
    enable_card_interrupt();
    route_cd_to_adc();
    pc::bios::wait_us(100'000);
    program_dma(0x45, 1000);
    started = pc::Machine::current().clock().now();
    start_dsp(0xC8, 1000);
    heard_before = cd->next;
    wait_for_interrupts(1);
    captured = buffer(1000);
  });
  EXPECT_TRUE(consecutive(captured));
  // The input kept playing before the transfer, and the capture starts at its present.
  EXPECT_EQ(heard_before, 614U);
  EXPECT_EQ(captured.front(), static_cast<std::uint8_t>(heard_before));
  EXPECT_EQ(card_interrupts, 1);
  const pc::Nanoseconds took = last_interrupt_at - started;
  EXPECT_NEAR(static_cast<double>(took), 1000.0 / 6144 * 1e9, 1e9 / 6144 + 1);
}

TEST_F(AudioPathTest, AutoInitialisedCaptureInterruptsEveryBlockAndLosesNothing) {
  std::vector<std::uint8_t> first_half;
  std::vector<std::uint8_t> whole;
  run_program([&] {
    enable_card_interrupt();
    route_cd_to_adc();
    program_dma(0x55, 2000);  // the DMA buffer is two DSP blocks
    start_dsp(0xCE, 1000);
    wait_for_interrupts(1);
    first_half = buffer(1000);
    wait_for_interrupts(3);  // wraps round: the first half is written again
    whole = buffer(2000);
  });
  EXPECT_TRUE(consecutive(first_half));
  // After three blocks the buffer holds block 3 in front of block 2: one run with a seam.
  EXPECT_EQ(whole[999], static_cast<std::uint8_t>(first_half[999] + 2000));
  EXPECT_EQ(whole[1000], static_cast<std::uint8_t>(first_half[999] + 1));
  EXPECT_TRUE(consecutive({whole.begin(), whole.begin() + 1000}));
  EXPECT_TRUE(consecutive({whole.begin() + 1000, whole.end()}));
}

TEST_F(AudioPathTest, SingleCyclePlaybackReachesTheOutputUnchanged) {
  std::vector<std::uint8_t> played(500);
  for (std::size_t i = 0; i < played.size(); ++i) {
    played[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  config.cd = nullptr;  // nothing but the playback on the output
  run_program([&] {
    enable_card_interrupt();
    std::memcpy(pc::physical(Buffer), played.data(), played.size());
    program_dma(0x49, 500);
    start_dsp(0xC0, 500);
    wait_for_interrupts(1);
    pc::bios::wait_us(50'000);
  });
  EXPECT_TRUE(output->finished);
  const auto start =
      std::search(output->written.begin(), output->written.end(), played.begin(), played.end());
  ASSERT_NE(start, output->written.end());
  EXPECT_TRUE(
      std::all_of(start + 500, output->written.end(), [](std::uint8_t s) { return s == 0x80; }));
}

// A mixer setting applies from the frame at which the program writes it, not from the start of
// the batch of frames under way: the card catches up under the old setting first.
TEST_F(AudioPathTest, AMixerChangeTakesEffectFromTheFrameItIsWrittenAt) {
  std::uint64_t frames_at_change = 0;
  run_program([&] {
    write_mixer({{0x36, 28 << 3}, {0x37, 28 << 3}, {0x41, 0xC0}, {0x42, 0xC0}});  // CD unchanged
    pc::bios::wait_us(100'000);   // 614.4 frames, in the middle of a batch
    write_mixer({{0x3C, 0x00}});  // every input off the output
    frames_at_change = pc::Machine::current().card(0)->audio->frames_processed();
    pc::bios::wait_us(100'000);
  });
  ASSERT_EQ(frames_at_change, 614U);
  ASSERT_GT(output->written.size(), frames_at_change);
  for (std::size_t i = 0; i < output->written.size(); ++i) {
    const std::uint8_t expected = i < frames_at_change ? static_cast<std::uint8_t>(i) : 0x80;
    ASSERT_EQ(output->written[i], expected) << "frame " << i;
  }
}

TEST_F(AudioPathTest, ResetEndsATransferWithoutAnInterrupt) {
  run_program([&] {
    enable_card_interrupt();
    program_dma(0x45, 1000);
    start_dsp(0xC8, 1000);
    pc::bios::wait_us(50'000);
    pc::port_out(Base + 0x06, 1);
    pc::port_out(Base + 0x06, 0);
    pc::bios::wait_us(500'000);
  });
  EXPECT_EQ(card_interrupts, 0);
}

// Lets the machine run until `done` holds, for at most a generous limit of real time. A step
// of these tests waits this way for the card to have done its part, never for a fixed time, so
// that a slow or busy machine delays the test and changes nothing in it.
template <class Condition>
bool run_until(Condition done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) {
      return false;
    }
    pc::Machine::current().idle();
  }
  return true;
}

// Half a second without samples from the device hands the card to the clock.
constexpr pc::Nanoseconds StallTimeout = 500'000'000;

TEST(AudioPathPacing, ACaptureDevicePacesTheCardInRealTime) {
  pc::MachineConfig config;
  config.clock = pc::ClockMode::Real;
  auto device = std::make_shared<RampInput>(true);
  config.line_in = device;
  auto created = pc::Machine::create(config);
  ASSERT_TRUE(created.ok());
  std::unique_ptr<pc::Machine> machine = std::move(created.value());
  pc::Sb16AudioPath& path = *machine->card(0)->audio;
  machine->run([&] {
    pc::Machine::current().wait_for(30'000'000);
    // A machine held up past the stall timeout has rightly handed the card to the clock.
    if (pc::Machine::current().clock().now() < StallTimeout) {
      EXPECT_EQ(path.frames_processed(), 0U) << "the clock ran the card without the device";
    }
    const std::uint64_t before = path.frames_processed();
    device->deliverable = 1000;
    ASSERT_TRUE(run_until([&] { return path.frames_processed() >= before + 1000; }));
    EXPECT_EQ(path.frames_processed(), before + 1000);
  });
}

// In real time nobody sees the frames of a card with no transfer running until the program next
// talks to it, so its tick comes a second of frames ahead and a waiting machine sleeps; a running
// transfer is ticked batch by batch.
TEST(AudioPathPacing, AnIdleCardInRealTimeTicksASecondAheadAndATransferEveryBatch) {
  pc::MachineConfig config;
  config.clock = pc::ClockMode::Real;
  config.cd = std::make_shared<RampInput>();
  auto created = pc::Machine::create(config);
  ASSERT_TRUE(created.ok());
  std::unique_ptr<pc::Machine> machine = std::move(created.value());
  const pc::Sb16AudioPath& path = *machine->card(0)->audio;
  machine->run([&] {
    pc::Machine& m = pc::Machine::current();
    // How far the card's next tick is past the time of the frames it has run.
    const auto tick_lead = [&] {
      const std::optional<pc::Nanoseconds> tick = m.clock().next_event_time();
      EXPECT_TRUE(tick.has_value());
      return tick.value_or(0) - path.frames_processed() * pc::NanosecondsPerSecond / 6144;
    };
    EXPECT_GE(tick_lead(), pc::NanosecondsPerSecond);
    program_dma(0x45, 1000);
    start_dsp(0xC8, 1000);
    m.wait_for(1'000);  // past the tick that looks at the DSP afresh
    EXPECT_LT(tick_lead(), pc::NanosecondsPerSecond / 2);
  });
}

// A playback device that starts late, while a capture device paces the card, would lag the card
// by the backlog for the whole run; the card keeps only a small lead for it once the backlog has
// lasted a second.
TEST(AudioPathPacing, APlaybackBacklogThatLastsIsDropped) {
  pc::MachineConfig config;
  config.clock = pc::ClockMode::Real;
  auto device = std::make_shared<RampInput>(true);
  auto output = std::make_shared<RecordingOutput>();
  output->accepting = false;
  config.line_in = device;
  config.output = output;
  auto created = pc::Machine::create(config);
  ASSERT_TRUE(created.ok());
  std::unique_ptr<pc::Machine> machine = std::move(created.value());
  pc::Sb16AudioPath& path = *machine->card(0)->audio;
  machine->run([&] {
    device->deliverable = 12'000;  // two seconds of the card while the device takes nothing
    ASSERT_TRUE(run_until([&] { return path.frames_processed() >= 12'000U; }));
    ASSERT_EQ(path.frames_processed(), 12'000U);
    const std::size_t backlog = path.output_backlog();
    EXPECT_GT(backlog, 6'000U);
    // The device starts and takes as much as the card makes: the backlog alone would stay.
    output->accepting = true;
    output->most_per_write = 128;
    for (std::uint64_t step = 1; step <= 100; ++step) {
      device->deliverable += 128;
      ASSERT_TRUE(run_until([&] { return path.frames_processed() >= 12'000U + step * 128; }));
    }
    EXPECT_EQ(path.frames_processed(), 12'000U + 100 * 128);
    EXPECT_LE(path.output_backlog(), 512U + 128U) << "from " << backlog;
  });
}

// A playback device as SDL's is: a queue of limited room that its own clock empties, playing
// silence when it finds the queue short.
class QueueOutput final : public pc::AudioOutput {
 public:
  explicit QueueOutput(std::size_t room) : room_(room) {}
  std::size_t write(std::span<const std::uint8_t> samples) override {
    const std::size_t taken = std::min(samples.size(), room_ - queue_.size());
    queue_.insert(queue_.end(), samples.begin(),
                  samples.begin() + static_cast<std::ptrdiff_t>(taken));
    return taken;
  }
  bool self_paced() const override { return true; }
  // The device's clock: `count` samples go out.
  void play(std::size_t count) {
    const std::size_t from_queue = std::min(count, queue_.size());
    played.insert(played.end(), queue_.begin(),
                  queue_.begin() + static_cast<std::ptrdiff_t>(from_queue));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(from_queue));
    played.insert(played.end(), count - from_queue, 0x80);
  }
  bool full() const { return queue_.size() == room_; }
  bool empty() const { return queue_.empty(); }
  std::vector<std::uint8_t> played;

 private:
  std::size_t room_;
  std::vector<std::uint8_t> queue_;
};

// While the card plays a transfer, the playback device paces it: a capture device that delivers
// more slowly than the playback device plays (a slower clock, a late burst) does not leave the
// device short in the middle of what is played.
TEST(AudioPathPacing, APlayedTransferReachesTheDeviceWholeBesideASlowerCaptureDevice) {
  pc::MachineConfig config;
  config.clock = pc::ClockMode::Real;
  auto device = std::make_shared<RampInput>(true);
  auto output = std::make_shared<QueueOutput>(1024);
  config.line_in = device;
  config.output = output;
  auto created = pc::Machine::create(config);
  ASSERT_TRUE(created.ok());
  std::unique_ptr<pc::Machine> machine = std::move(created.value());
  std::vector<std::uint8_t> played(3000);
  for (std::size_t i = 0; i < played.size(); ++i) {
    played[i] = static_cast<std::uint8_t>(i * 7 + 3);
  }
  card_interrupts = 0;
  machine->run([&] {
    pc::dos::set_vector(0x0D, card_interrupt);
    pc::port_out(0x21, pc::port_in(0x21) & ~0x20);
    pc::sti();
    pc::port_out(Base + 0x04, 0x3C);  // only the playback is heard, as PLAY sets it
    pc::port_out(Base + 0x05, 0x00);
    std::memcpy(pc::physical(Buffer), played.data(), played.size());
    program_dma(0x49, 3000);
    start_dsp(0xC0, 3000);
    // Each step the device plays 256 samples and the capture device delivers 128; then the
    // card has a few of its ticks to fill the device's queue again.
    for (int step = 0; step < 100 && card_interrupts == 0; ++step) {
      output->play(256);
      device->deliverable += 128;
      for (int tick = 0; tick < 20 && !output->full(); ++tick) {
        pc::Machine::current().idle();
      }
    }
  });
  output->play(1024);  // what was queued when the transfer ended
  EXPECT_EQ(card_interrupts, 1);
  EXPECT_NE(std::search(output->played.begin(), output->played.end(), played.begin(), played.end()),
            output->played.end())
      << "the device ran short in the middle of the played transfer";
}

}  // namespace
