#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <vector>

#include "pc/dma8237.h"
#include "pc/port_bus.h"
#include "pc/sb16_config.h"

namespace pc {

enum class DspCommand : std::uint8_t {
  SetOutputRate = 0x41,
  SetInputRate = 0x42,
  SingleCycleOutput8 = 0xC0,
  SingleCycleInput8 = 0xC8,
  AutoInitInput8 = 0xCE,
  PauseDma8 = 0xD0,
  ContinueDma8 = 0xD4,
  ExitAutoInit8 = 0xDA,
  GetVersion = 0xE1,
};

// The number of bytes that follow a command byte; commands the model does not know take none.
int dsp_argument_count(std::uint8_t command);

// The digital sound processor: reset handshake, the command and data stream, status bits, and
// 8-bit DMA transfers one sample frame at a time, driven by the card's sample clock.
// Differences from the chip: the reset answer comes a fixed number of status polls after the
// release instead of after about 100 microseconds (the program polls in a counted loop); the
// write buffer is busy for exactly one status read after each byte; the sample clock is the
// endpoints' fixed rate, and the rate commands are only recorded. A command byte the model does
// not know is dropped, counted and marked in the port log, so that a test sees a program
// sending one.
class Sb16Dsp {
 public:
  static constexpr std::uint8_t ResetAnswer = 0xAA;
  static constexpr int ResetAnswerPolls = 3;

  Sb16Dsp(const Sb16Config& config, DmaChannel dma, std::function<void()> raise_irq);
  void register_ports(PortBus& bus);

  std::uint16_t output_rate_hz() const { return output_rate_hz_; }
  std::uint16_t input_rate_hz() const { return input_rate_hz_; }
  bool transfer_active() const { return transfer_.active; }
  bool playback_active() const { return transfer_.active && !transfer_.input; }
  std::uint64_t unknown_commands() const { return unknown_commands_; }

  // The sample clock. Each frame the card offers its ADC sample to a running input transfer
  // and takes a sample from a running output transfer (silence when none).
  void capture_frame(std::uint8_t adc_sample);
  std::uint8_t playback_frame();
  // Called before a command or a reset takes effect, so that the sample clock can first bring
  // the card up to the present under the old state.
  void set_before_command(std::function<void()> listener) { before_command_ = std::move(listener); }
  // Frames until the running transfer's block ends, if one is running.
  std::optional<std::uint32_t> frames_to_block_end() const;

  // Port handlers.
  void write_reset(std::uint8_t value);
  std::uint8_t read_data();
  std::uint8_t read_write_status();
  void write_command(std::uint8_t value);
  std::uint8_t read_read_status();  // also acknowledges the 8-bit interrupt

 private:
  struct Transfer {
    bool active = false;
    bool input = false;
    bool auto_initialise = false;
    bool paused = false;
    bool exit_after_block = false;
    std::uint32_t block_frames = 0;
    std::uint32_t frames_left = 0;
  };

  void execute(std::uint8_t command, const std::vector<std::uint8_t>& arguments);
  void start_transfer(bool input, bool auto_initialise, const std::vector<std::uint8_t>& arguments);
  // One byte moved by DMA: counts it and ends the block when it was the last.
  void count_frame();

  Sb16Config config_;
  PortBus* bus_ = nullptr;  // where the ports are registered
  DmaChannel dma_;
  std::function<void()> raise_irq_;
  std::function<void()> before_command_;
  bool holding_reset_ = false;
  std::optional<int> polls_until_answer_;
  std::deque<std::uint8_t> output_;
  std::uint8_t last_read_ = 0xFF;
  bool write_busy_ = false;
  std::optional<std::uint8_t> command_;
  std::vector<std::uint8_t> arguments_;
  std::uint16_t output_rate_hz_ = 0;
  std::uint16_t input_rate_hz_ = 0;
  Transfer transfer_;
  bool irq_raised_ = false;  // the card's line stays up until the program acknowledges
  std::uint64_t unknown_commands_ = 0;
};

}  // namespace pc
