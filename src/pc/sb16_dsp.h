#pragma once

#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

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

// The digital sound processor: reset handshake, the command and data stream, status bits.
// Differences from the chip: the reset answer comes a fixed number of status polls after the
// release instead of after about 100 microseconds (the program polls in a counted loop), and
// the write buffer is busy for exactly one status read after each byte.
class Sb16Dsp {
 public:
  static constexpr std::uint8_t ResetAnswer = 0xAA;
  static constexpr int ResetAnswerPolls = 3;

  explicit Sb16Dsp(const Sb16Config& config);
  void register_ports(PortBus& bus);

  std::uint16_t output_rate_hz() const { return output_rate_hz_; }
  std::uint16_t input_rate_hz() const { return input_rate_hz_; }

  void write_reset(std::uint8_t value);
  std::uint8_t read_data();
  std::uint8_t read_write_status();
  void write_command(std::uint8_t value);
  std::uint8_t read_read_status();

 private:
  void execute(std::uint8_t command, const std::vector<std::uint8_t>& arguments);

  Sb16Config config_;
  bool holding_reset_ = false;
  std::optional<int> polls_until_answer_;
  std::deque<std::uint8_t> output_;
  std::uint8_t last_read_ = 0xFF;
  bool write_busy_ = false;
  std::optional<std::uint8_t> command_;
  std::vector<std::uint8_t> arguments_;
  std::uint16_t output_rate_hz_ = 0;
  std::uint16_t input_rate_hz_ = 0;
};

}  // namespace pc
