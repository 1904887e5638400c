#include "audio/transfer_engine.h"

#include <cstddef>
#include <cstdint>

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "audio/interrupt_controllers.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace audio {

namespace {

// The 8237's registers shared by all channels.
constexpr std::uint16_t DmaSingleMaskPort = 0x0A;
constexpr std::uint16_t DmaModePort = 0x0B;
constexpr std::uint16_t DmaClearFlipFlopPort = 0x0C;
constexpr std::uint8_t DmaMaskBit = 0x04;

// DMA mode bytes, before the channel is ORed in.
constexpr std::uint8_t DmaSingleToMemory = 0x44;
constexpr std::uint8_t DmaSingleFromMemory = 0x48;
constexpr std::uint8_t DmaAutoInitToMemory = 0x54;

// The card's line on the slave controller.
constexpr std::uint16_t SlaveIrq = 10;
constexpr std::uint8_t SlaveIrqMaskBit = 1U << (SlaveIrq - 8);

constexpr std::uint16_t SampleRateHz = 6144;

constexpr std::uint16_t PatternBytes = static_cast<std::uint16_t>(sizeof(state::PatternSamples));
constexpr std::uint16_t RecordBytes =
    static_cast<std::uint16_t>(state::RecordLeadInSamples + sizeof(state::PatternSamples));
constexpr std::uint16_t BothBuffersBytes = 2 * PatternBytes;
constexpr std::uint16_t MonitorRingBytes = 2 * state::MonitorHalfSamples;

// One row of the start operations' table: what the DMA channel and the DSP are given.
struct TransferPlan {
  std::uint8_t dma_mode;
  std::size_t buffer_offset;  // in AppState
  std::uint16_t buffer_bytes;
  std::uint8_t rate_command;
  std::uint8_t transfer_command;
  std::uint16_t block_bytes;
  pc::InterruptHandler handler;
};

std::uint8_t low_byte(std::uint32_t value) {
  return static_cast<std::uint8_t>(value & 0xFF);
}
std::uint8_t high_byte(std::uint32_t value) {
  return static_cast<std::uint8_t>((value >> 8) & 0xFF);
}

std::uint8_t dma_channel() {
  return static_cast<std::uint8_t>(state::app().card.sb_dma8);
}
std::uint16_t dma_address_port(std::uint8_t channel) {
  return static_cast<std::uint16_t>(2 * channel);
}
std::uint16_t dma_count_port(std::uint8_t channel) {
  return static_cast<std::uint16_t>(2 * channel + 1);
}
std::uint16_t dma_page_port(std::uint8_t channel) {
  switch (channel) {
    case 0:
      return 0x87;
    case 1:
      return 0x83;
    default:
      return 0x82;
  }
}

// AppState's segment and a field's offset in it, as the 8237 wants them: 20 bits.
std::uint32_t physical_address(std::size_t offset_in_state) {
  constexpr std::uint32_t Segment = state::AppStateAddress / 16;
  return Segment * 16 + static_cast<std::uint32_t>(offset_in_state);
}

void program_dma_channel(const TransferPlan& plan) {
  const std::uint8_t channel = dma_channel();
  mask_dma_channel();
  const auto mode = static_cast<std::uint8_t>(plan.dma_mode | channel);
  // Any write to the flip-flop port resets it, so the mode byte itself does that.
  pc::port_out(DmaClearFlipFlopPort, mode);
  pc::port_out(DmaModePort, mode);
  const std::uint32_t address = physical_address(plan.buffer_offset);
  pc::port_out(dma_address_port(channel), low_byte(address));
  pc::port_out(dma_address_port(channel), high_byte(address));
  pc::port_out(dma_page_port(channel), static_cast<std::uint8_t>((address >> 16) & 0x0F));
  const std::uint16_t count = static_cast<std::uint16_t>(plan.buffer_bytes - 1);
  pc::port_out(dma_count_port(channel), low_byte(count));
  pc::port_out(dma_count_port(channel), high_byte(count));
  pc::port_out(DmaSingleMaskPort, channel);
}

void program_dsp(const TransferPlan& plan) {
  dsp_write(plan.rate_command);
  dsp_write(high_byte(SampleRateHz));
  dsp_write(low_byte(SampleRateHz));
  const std::uint16_t length = static_cast<std::uint16_t>(plan.block_bytes - 1);
  dsp_write(plan.transfer_command);
  dsp_write(DspModeMonoUnsigned);
  dsp_write(low_byte(length));
  dsp_write(high_byte(length));
}

void enable_card_interrupt() {
  // Every master line, the card's among them.
  pc::port_out(MasterMaskPort, 0x00);
  // The BIOS leaves the slave's line 10 masked, which would hold back a card jumpered there;
  // only that line is opened, the others stay as found.
  if (state::app().card.sb_irq == SlaveIrq) {
    pc::port_out(SlaveMaskPort,
                 static_cast<std::uint8_t>(pc::port_in(SlaveMaskPort) & ~SlaveIrqMaskBit));
  }
}

// The flags of the transfer have been cleared by the caller, with interrupts already off.
void start_transfer(const TransferPlan& plan) {
  pc::dos::set_vector(state::app().card.irq_vector, plan.handler);
  program_dma_channel(plan);
  program_dsp(plan);
  enable_card_interrupt();
  pc::sti();
}

// End of interrupt to the controllers that took the card's line, then the card's own
// acknowledge, without which it raises no further interrupt.
void end_card_interrupt() {
  pc::port_out(MasterCommandPort, NonSpecificEndOfInterrupt);
  if (state::app().card.sb_irq == SlaveIrq) {
    pc::port_out(SlaveCommandPort, NonSpecificEndOfInterrupt);
  }
  pc::port_in(static_cast<std::uint16_t>(state::app().card.sb_base_port + DspReadStatusPort));
}

}  // namespace

void start_single_transfer() {
  pc::cli();
  state::AppState& app = state::app();
  app.flags.transfer_done = 0;
  if (app.flags.transfer_direction == state::TransferDirection::Record) {
    // The lead-in lies just before pattern_buffer: the last 18,432 samples are the pattern.
    start_transfer({DmaSingleToMemory, offsetof(state::AppState, buffers.record_lead_in),
                    RecordBytes, DspSetInputRate, DspSingleCycleInput8, RecordBytes,
                    single_transfer_handler});
  } else {
    start_transfer({DmaSingleFromMemory, offsetof(state::AppState, buffers.sample_buffers),
                    PatternBytes, DspSetOutputRate, DspSingleCycleOutput8, PatternBytes,
                    single_transfer_handler});
  }
}

void play_prompt() {
  pc::cli();
  state::app().flags.transfer_done = 0;
  start_transfer({DmaSingleFromMemory, offsetof(state::AppState, buffers.sample_buffers),
                  BothBuffersBytes, DspSetOutputRate, DspSingleCycleOutput8, BothBuffersBytes,
                  single_transfer_handler});
}

void start_monitor_capture(pc::InterruptHandler handler) {
  pc::cli();
  state::AppState& app = state::app();
  app.flags.block_counter = 0;
  app.flags.block_ready = 0;
  app.monitor.monitor_key = 0;
  // The DMA count covers the ring and the DSP block one half: an interrupt at each half.
  start_transfer({DmaAutoInitToMemory, offsetof(state::AppState, buffers.monitor_ring),
                  MonitorRingBytes, DspSetInputRate, DspAutoInitInput8, state::MonitorHalfSamples,
                  handler});
}

void start_comparison_capture(pc::InterruptHandler handler) {
  pc::cli();
  state::AppState& app = state::app();
  app.flags.block_counter = 0;
  app.flags.block_ready = 0;
  app.monitor.monitor_key = 0;
  app.comparison.detection_counts = {};
  start_transfer({DmaAutoInitToMemory, offsetof(state::AppState, buffers.sample_buffers),
                  BothBuffersBytes, DspSetInputRate, DspAutoInitInput8, PatternBytes, handler});
}

void mask_dma_channel() {
  pc::port_out(DmaSingleMaskPort, static_cast<std::uint8_t>(dma_channel() | DmaMaskBit));
}

void single_transfer_handler() {
  pc::sti();
  state::app().flags.transfer_done = 1;
  end_card_interrupt();
  mask_dma_channel();
}

void card_interrupt_prologue() {
  // The timer and the keyboard go on being served while the handler works.
  pc::sti();
  end_card_interrupt();
}

}  // namespace audio
