/*
 * Drives the transfer engine on simulated cards and checks the ports it programs, the time to its
 * first interrupt, the flags it clears and the samples it moves. The first test crosses the table
 * of operations with the table of card jumpers, and two helpers build the accesses each pair
 * should give. The engine is told of the card through AppState, so IRQ, vector and DMA channel are
 * set there before a start. The data tests feed noise into the CD input and look for it in memory,
 * or look for a pattern in the output.
 */
#include "audio/transfer_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <vector>

#include "audio/dsp_access.h"
#include "audio/mixer_settings.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "support/fake_audio.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

constexpr std::uint16_t Base = 0x220;
constexpr double SampleRate = 6144.0;

// The continuous captures' handler in these tests: the prologue, then the half counted.
void count_half() {
  // Acknowledges the interrupt controller and the card; without that no further half would be
  // reported.
  audio::card_interrupt_prologue();
  state::AppState& app = state::app();
  ++app.flags.block_counter;
  app.flags.block_ready = 1;
}

// One way to start the engine and what it must program. Counts are one less than the bytes moved.
// In a continuous capture the DMA count spans the whole ring but the DSP block only half of it,
// which gives an interrupt per half: the monitor has 0x01DF (480 bytes) against 0x00EF (240).
struct Operation {
  const char* name;
  void (*start)();
  // Without the channel number, which is or-ed in later. 0x44 moves bytes from card to memory,
  // 0x48 from memory to card, and 0x54 is 0x44 with auto-initialise, so the channel starts over at
  // the end of the ring.
  std::uint8_t dma_mode;
  std::size_t buffer_offset;
  std::uint16_t dma_count;
  std::uint8_t rate_command;
  std::uint8_t transfer_command;
  std::uint16_t block_length;  // minus one, as the DSP takes it
  bool single_shot;
  std::uint32_t frames_to_first_interrupt;
};

// Record covers the lead-in and one pattern, 256 + 18432 = 18688 bytes, hence 0x48FF. The prompt
// and the comparison use both sample buffers, 36864 bytes, hence 0x8FFF; only the comparison
// splits them into two blocks.
const Operation Operations[] = {
    {"record",
     [] {
       // One start routine serves both directions and goes by this flag, so it must be set before
       // the call.
       state::app().flags.transfer_direction = state::TransferDirection::Record;
       audio::start_single_transfer();
     },
     0x44, offsetof(state::AppState, buffers.record_lead_in), 0x48FF, 0x42, 0xC8, 0x48FF, true,
     18688},
    {"play",
     [] {
       state::app().flags.transfer_direction = state::TransferDirection::Play;
       audio::start_single_transfer();
     },
     0x48, offsetof(state::AppState, buffers.sample_buffers), 0x47FF, 0x41, 0xC0, 0x47FF, true,
     18432},
    {"prompt", audio::play_prompt, 0x48, offsetof(state::AppState, buffers.sample_buffers), 0x8FFF,
     0x41, 0xC0, 0x8FFF, true, 36864},
    {"monitor", [] { audio::start_monitor_capture(count_half); }, 0x54,
     offsetof(state::AppState, buffers.monitor_ring), 0x01DF, 0x42, 0xCE, 0x00EF, false, 240},
    {"comparison", [] { audio::start_comparison_capture(count_half); }, 0x54,
     offsetof(state::AppState, buffers.sample_buffers), 0x8FFF, 0x42, 0xCE, 0x47FF, false, 18432},
};

struct CardJumpers {
  std::uint8_t irq;
  std::uint8_t vector;
  std::uint8_t dma;
  std::uint16_t address_port;
  std::uint16_t count_port;
  std::uint16_t page_port;
};

// IRQ 10, the one line here on the slave controller, is paired with all three channels.
const CardJumpers Cards[] = {
    {2, 0x0A, 0, 0x00, 0x01, 0x87},  {5, 0x0D, 1, 0x02, 0x03, 0x83},
    {7, 0x0F, 3, 0x06, 0x07, 0x82},  {10, 0x72, 0, 0x00, 0x01, 0x87},
    {10, 0x72, 1, 0x02, 0x03, 0x83}, {10, 0x72, 3, 0x06, 0x07, 0x82},
    {5, 0x0D, 3, 0x06, 0x07, 0x82},  {7, 0x0F, 0, 0x00, 0x01, 0x87},
};

std::string describe(const pc::PortAccess& access) {
  char text[24];
  if (access.direction == pc::PortDirection::Write) {
    std::snprintf(text, sizeof text, "out %03x %02x", access.port, access.value);
  } else {
    // The value read is left out, so an expected read needs to name only its port.
    std::snprintf(text, sizeof text, "in %03x", access.port);
  }
  return text;
}

// The accesses that program something: every write, and the reads that act (the card's
// acknowledge, the slave mask's read-modify-write). The DSP's write-status polls are left out.
std::vector<std::string> programming(const std::vector<pc::PortAccess>& log) {
  std::vector<std::string> lines;
  for (const pc::PortAccess& access : log) {
    if (access.direction == pc::PortDirection::Read && access.port == Base + 0x0C) {
      continue;
    }
    lines.push_back(describe(access));
  }
  return lines;
}

// Keeps the low byte only, so callers can pass a whole address or count and shift it for the next
// byte.
std::string out(std::uint16_t port, std::uint32_t value) {
  return describe({port, static_cast<std::uint8_t>(value & 0xFF), pc::PortDirection::Write});
}
std::string in(std::uint16_t port) {
  return describe({port, 0, pc::PortDirection::Read});
}

// The order is part of the check. The channel is masked (number + 4) while it changes and opened
// after its count is in. The write to 0x0C resets the byte flip-flop whatever its value, so that
// address and count go in low byte first. The DSP takes the rate high byte first, then the
// transfer command, a mode byte of 0 for unsigned mono, and the block length low byte first.
std::vector<std::string> expected_start(const Operation& op, const CardJumpers& card) {
  // Play starts at 0x10000 + 0x100 = 0x10100: bytes 0x00 and 0x01 for the address port and 0x01
  // for the page port.
  const std::uint32_t address =
      state::AppStateAddress + static_cast<std::uint32_t>(op.buffer_offset);
  const std::uint16_t dsp = Base + 0x0C;
  std::vector<std::string> lines{
      out(0x0A, card.dma | 4u),
      out(0x0C, op.dma_mode | card.dma),
      out(0x0B, op.dma_mode | card.dma),
      out(card.address_port, address),
      out(card.address_port, address >> 8),
      out(card.page_port, address >> 16),
      out(card.count_port, op.dma_count),
      out(card.count_port, op.dma_count >> 8),
      out(0x0A, card.dma),
      out(dsp, op.rate_command),
      out(dsp, 0x18),
      out(dsp, 0x00),
      out(dsp, op.transfer_command),
      out(dsp, 0x00),
      out(dsp, op.block_length),
      out(dsp, op.block_length >> 8),
      out(0x21, 0x00),
  };
  if (card.irq == 10) {
    // The slave's mask as the BIOS left it (0xBD), with only line 10 opened.
    lines.push_back(in(0xA1));
    lines.push_back(out(0xA1, 0xB9));
  }
  return lines;
}

std::vector<std::string> expected_handler(const Operation& op, const CardJumpers& card) {
  std::vector<std::string> lines{out(0x20, 0x20)};
  if (card.irq == 10) {
    // An interrupt from the slave has to be ended at both controllers.
    lines.push_back(out(0xA0, 0x20));
  }
  // This read acknowledges the card's 8-bit interrupt.
  lines.push_back(in(Base + 0x0E));
  if (op.single_shot) {
    // A finished single transfer closes its channel; a continuous one must leave it open for the
    // next half.
    lines.push_back(out(0x0A, card.dma | 4u));
  }
  return lines;
}

class TransferEngineTest : public MachineTest {
 protected:
  // A machine with the card jumpered so, and AppState as start-up leaves it for that card.
  std::unique_ptr<pc::Machine> machine_for(const CardJumpers& card) {
    // Works on a copy, so one pair's jumpers do not carry over to the next.
    pc::MachineConfig c = config;
    c.cards.front().irq = card.irq;
    c.cards.front().dma8 = card.dma;
    auto created = pc::Machine::create(c);
    EXPECT_TRUE(created.ok());
    return std::move(created.value());
  }
  static void configure_state(const CardJumpers& card) {
    state::load_app_state();
    state::AppState& app = state::app();
    app.card.sb_base_port = Base;
    app.card.sb_irq = card.irq;
    app.card.irq_vector = card.vector;
    app.card.sb_dma8 = card.dma;
  }
};

TEST_F(TransferEngineTest, EveryOperationProgramsTheChannelTheCardAndTheControllers) {
  for (const CardJumpers& card : Cards) {
    for (const Operation& op : Operations) {
      SCOPED_TRACE(std::string(op.name) + ", IRQ " + std::to_string(card.irq) + ", DMA " +
                   std::to_string(card.dma));
      // A new machine for each pair, so vectors and masks left by the last one cannot make a check
      // pass.
      auto m = machine_for(card);
      std::vector<pc::PortAccess> start_log;
      std::vector<pc::PortAccess> handler_log;
      pc::Nanoseconds started = 0;
      pc::Nanoseconds interrupted = 0;
      bool enabled_after_start = false;
      pc::InterruptHandler installed = nullptr;
      m->run([&] {
        configure_state(card);
        m->ports().start_log();
        started = m->clock().now();
        op.start();
        // Cuts the log between start and handler. The earliest interrupt is 240 samples away,
        // about 39 ms, so none of its accesses can fall into this part.
        start_log = m->ports().take_log();
        enabled_after_start = m->cpu().interrupts_enabled();
        installed = m->vectors()[card.vector];
        const state::AppState& app = state::app();
        // Bounded, so that an interrupt that never comes fails the case instead of hanging it.
        const pc::Nanoseconds give_up = started + testing_support::seconds(10);
        // Single transfers report through transfer_done, while count_half reports through
        // block_ready.
        while ((op.single_shot ? app.flags.transfer_done : app.flags.block_ready) == 0 &&
               m->clock().now() < give_up) {
          pc::halt();
        }
        interrupted = m->clock().now();
        handler_log = m->ports().take_log();
      });
      EXPECT_EQ(programming(start_log), expected_start(op, card));
      EXPECT_EQ(programming(handler_log), expected_handler(op, card));
      EXPECT_TRUE(enabled_after_start);
      EXPECT_EQ(installed, op.single_shot ? audio::single_transfer_handler : count_half);
      const double elapsed = static_cast<double>(interrupted - started) / 1e9;
      // Samples divided by the rate give seconds: 240 / 6144 is 0.039, and the prompt's 36864 /
      // 6144 is 6, well inside the 10 s limit.
      EXPECT_NEAR(elapsed, op.frames_to_first_interrupt / SampleRate, 0.001);
      if (op.single_shot) {
        EXPECT_TRUE(m->dma().masked(card.dma)) << "the handler masks the channel";
      }
    }
  }
}

// The flags are read right after each start, long before its first interrupt could change them, so
// they show the work of the start alone.
TEST_F(TransferEngineTest, StartsClearOnlyTheirOwnFlags) {
  run_program([] {
    state::AppState& app = state::app();
    app.card.sb_irq = 5;
    app.card.irq_vector = 0x0D;
    app.card.sb_dma8 = 1;
    // Called again before each start, so that a flag cleared by the last one is not credited to
    // the next.
    const auto dirty = [&app] {
      app.flags.transfer_done = 1;
      app.flags.block_counter = 9;
      app.flags.block_ready = 1;
      app.monitor.monitor_key = 0x1C0D;
      app.comparison.detection_counts = {1, 2, 3};
    };
    dirty();
    app.flags.transfer_direction = state::TransferDirection::Play;
    audio::start_single_transfer();
    EXPECT_EQ(app.flags.transfer_done, 0);
    EXPECT_EQ(app.flags.block_counter, 9);
    EXPECT_EQ(app.monitor.monitor_key, 0x1C0D);

    dirty();
    audio::play_prompt();
    EXPECT_EQ(app.flags.transfer_done, 0);
    EXPECT_EQ(app.flags.block_ready, 1);

    dirty();
    audio::start_monitor_capture(count_half);
    EXPECT_EQ(app.flags.transfer_done, 1);
    EXPECT_EQ(app.flags.block_counter, 0);
    EXPECT_EQ(app.flags.block_ready, 0);
    EXPECT_EQ(app.monitor.monitor_key, 0);
    // The monitor leaves the detection counts alone; of the four starts here, only the
    // comparison's is expected to clear them.
    EXPECT_EQ(app.comparison.detection_counts[2], 3);

    dirty();
    audio::start_comparison_capture(count_half);
    EXPECT_EQ(app.flags.transfer_done, 1);
    EXPECT_EQ(app.flags.block_counter, 0);
    EXPECT_EQ(app.flags.block_ready, 0);
    EXPECT_EQ(app.monitor.monitor_key, 0);
    EXPECT_EQ(app.comparison.detection_counts, (std::array<std::uint16_t, 3>{0, 0, 0}));
  });
}

// Memory after the transfers: what the card took from its input, and gave to its output.
class TransferDataTest : public MachineTest {
 protected:
  // Input and output are put into the configuration here, before a test first uses the machine.
  TransferDataTest() {
    config.cd = cd;
    config.output = output;
  }
  static void prepare() {
    state::AppState& app = state::app();
    app.card.sb_irq = 5;
    app.card.irq_vector = 0x0D;
    app.card.sb_dma8 = 1;
    audio::apply_mixer_settings();  // CD to the ADC and the output, unchanged
  }
  static void wait_done() {
    const pc::Nanoseconds give_up =
        pc::Machine::current().clock().now() + testing_support::seconds(10);
    while (state::app().flags.transfer_done == 0 &&
           pc::Machine::current().clock().now() < give_up) {
      pc::halt();
    }
    // Turns a wait that ran out of time into a failure.
    EXPECT_EQ(state::app().flags.transfer_done, 1);
  }
  // Where `part` starts in `whole`, if it is there.
  static std::ptrdiff_t find(const std::vector<std::uint8_t>& whole, const std::uint8_t* part,
                             std::size_t count) {
    const auto at = std::search(whole.begin(), whole.end(), part, part + count);
    return at == whole.end() ? -1 : at - whole.begin();
  }

  // Must stay declared before cd, which is built from it. Noise makes it very unlikely that a
  // short piece matches at a wrong place.
  std::vector<std::uint8_t> cd_samples = testing_support::noise_samples(6 * 6144);
  std::shared_ptr<testing_support::FakeInput> cd =
      std::make_shared<testing_support::FakeInput>(cd_samples);
  std::shared_ptr<testing_support::RecordingOutput> output =
      std::make_shared<testing_support::RecordingOutput>();
};

TEST_F(TransferDataTest, RecordingFillsLeadInAndPatternWithOneUnbrokenStretchOfInput) {
  std::vector<std::uint8_t> captured;
  run_program([&] {
    prepare();
    state::app().flags.transfer_direction = state::TransferDirection::Record;
    audio::start_single_transfer();
    wait_done();
    // Reads on past the lead-in into the first sample buffer, which the record's layout keeps
    // directly behind it.
    const std::uint8_t* first = state::app().buffers.record_lead_in.data();
    captured.assign(first, first + 256 + 18432);
  });
  // The first 64 samples find the place and the full comparison follows from there, so a wrong
  // input and a lost sample fail at different checks.
  const std::ptrdiff_t at = find(cd_samples, captured.data(), 64);
  ASSERT_GE(at, 0) << "the recording is not the CD input";
  EXPECT_TRUE(std::equal(captured.begin(), captured.end(), cd_samples.begin() + at));
}

TEST_F(TransferDataTest, PlaybackSendsPatternBufferAndNothingAfterIt) {
  std::vector<std::uint8_t> pattern;
  run_program([&] {
    prepare();
    // Must follow prepare, which switches the CD onto the output through this same register.
    audio::mixer_write(0x3C, 0x00);  // the live input off the output
    state::AppState& app = state::app();
    std::copy_n(testing_support::noise_samples(18432, 7).begin(), 18432,
                app.pattern_buffer().begin());
    pattern.assign(app.pattern_buffer().begin(), app.pattern_buffer().end());
    app.flags.transfer_direction = state::TransferDirection::Play;
    audio::start_single_transfer();
    wait_done();
    // 100 ms is about 614 samples at 6144 Hz, enough for anything sent after the pattern to show
    // up in the output.
    pc::bios::wait_us(100'000);
  });
  // Searches for the pattern as a whole, so a gap or a repeated sample inside it gives -1.
  const std::ptrdiff_t at = find(output->samples(), pattern.data(), pattern.size());
  ASSERT_GE(at, 0) << "the pattern did not reach the output whole";
  const auto after = output->samples().begin() + at + 18432;
  EXPECT_TRUE(
      std::all_of(after, output->samples().end(), [](std::uint8_t v) { return v == 0x80; }));
}

// Global because the handler is a plain function pointer and cannot capture anything.
std::vector<std::uint8_t> monitor_halves;

void keep_monitor_half() {
  audio::card_interrupt_prologue();
  state::AppState& app = state::app();
  // Taken before the counter goes up: 0 selects the half at offset 0, 1 the half at 240, 2 the
  // first again. The wrap from 255 to 0 keeps the turn, since 256 is even.
  const std::size_t half = app.flags.block_counter & 1U;
  const auto first = app.buffers.monitor_ring.begin() + static_cast<std::ptrdiff_t>(half * 240);
  // Copied inside the handler, because the card comes back to this half after filling the other
  // one.
  monitor_halves.insert(monitor_halves.end(), first, first + 240);
  ++app.flags.block_counter;
  app.flags.block_ready = 1;
}

TEST_F(TransferDataTest, ContinuousCaptureHandsOverHalvesInTurnWithoutLosingASample) {
  monitor_halves.clear();
  run_program([] {
    prepare();
    audio::start_monitor_capture(keep_monitor_half);
    // 40 halves are 9600 samples, about 1.6 s and 20 rounds of the ring, so a sample lost where
    // halves meet or the ring wraps would show.
    while (state::app().flags.block_counter < 40 &&
           pc::Machine::current().clock().now() < testing_support::seconds(10)) {
      pc::halt();
    }
  });
  ASSERT_GE(monitor_halves.size(), 40u * 240);
  const std::ptrdiff_t at = find(cd_samples, monitor_halves.data(), 64);
  ASSERT_GE(at, 0);
  EXPECT_TRUE(std::equal(monitor_halves.begin(), monitor_halves.end(), cd_samples.begin() + at));
}

}  // namespace
