/*
 * Runs two activities that meet in one transfer record. Port writes gather a command and its
 * arguments, and execute() then queues answer bytes, records a rate, or starts, pauses or ends a
 * transfer. The sample clock calls capture_frame() and playback_frame(), which move one byte each
 * by DMA and count the block down to its interrupt. The before-command callback runs ahead of a
 * reset and of a complete command, so frames already due still see the old transfer. Ports must be
 * registered before command bytes arrive, because an unknown one is reported through the bus.
 */
#include "pc/sb16_dsp.h"

#include <array>

namespace pc {

namespace {

constexpr std::uint8_t StatusBit = 0x80;
constexpr std::uint8_t IdleStatusBits = 0x7F;  // the unused status bits read as ones

// execute() indexes its arguments without checking their number, so each count must cover the
// bytes that the command's case reads.
struct CommandShape {
  std::uint8_t command;
  std::uint8_t argument_count;
};

// The commands the program sends, with the bytes that follow each.
constexpr std::array<CommandShape, 9> CommandShapes{{
    {0x41, 2},  // output rate, high byte first
    {0x42, 2},  // input rate
    {0xC0, 3},  // 8-bit single-cycle output: mode, length - 1 (low, high)
    {0xC8, 3},  // 8-bit single-cycle input
    {0xCE, 3},  // 8-bit auto-initialised input
    {0xD0, 0},  // pause 8-bit DMA
    {0xD4, 0},  // continue 8-bit DMA
    {0xDA, 0},  // exit 8-bit auto-initialised DMA
    {0xE1, 0},  // version
}};

const CommandShape* command_shape(std::uint8_t command) {
  for (const CommandShape& shape : CommandShapes) {
    if (shape.command == command) {
      return &shape;
    }
  }
  return nullptr;
}

}  // namespace

int dsp_argument_count(std::uint8_t command) {
  const CommandShape* shape = command_shape(command);
  return shape != nullptr ? shape->argument_count : 0;
}

Sb16Dsp::Sb16Dsp(const Sb16Config& config, DmaChannel dma, std::function<void()> raise_irq)
    : config_(config), dma_(dma), raise_irq_(std::move(raise_irq)) {}

void Sb16Dsp::register_ports(PortBus& bus) {
  static constexpr std::array<PortEntry<Sb16Dsp>, 4> Table{{
      {static_cast<std::uint16_t>(Sb16Port::DspReset), nullptr, &Sb16Dsp::write_reset},
      {static_cast<std::uint16_t>(Sb16Port::DspReadData), &Sb16Dsp::read_data, nullptr},
      {static_cast<std::uint16_t>(Sb16Port::DspWrite), &Sb16Dsp::read_write_status,
       &Sb16Dsp::write_command},
      {static_cast<std::uint16_t>(Sb16Port::DspReadStatus), &Sb16Dsp::read_read_status, nullptr},
  }};
  bus.register_ports<Sb16Dsp>(config_.base_port, *this, Table);
  bus_ = &bus;
}

// Only bit 0 matters. Writing 1 wipes the state, and the later change to 0 arms the answer; a 0
// with no 1 before it does nothing.
void Sb16Dsp::write_reset(std::uint8_t value) {
  const bool hold = (value & 0x01) != 0;
  if (hold) {
    if (before_command_) {
      before_command_();
    }
    holding_reset_ = true;
    transfer_ = {};  // a reset ends whatever transfer is running
    irq_raised_ = false;
    output_.clear();
    command_.reset();
    arguments_.clear();
    polls_until_answer_.reset();
    return;
  }
  if (holding_reset_) {
    holding_reset_ = false;
    polls_until_answer_ = ResetAnswerPolls;
  }
}

// An empty queue repeats the last byte read, 0xFF before the first one. A reset clears the queue
// but not that byte.
std::uint8_t Sb16Dsp::read_data() {
  if (!output_.empty()) {
    last_read_ = output_.front();
    output_.pop_front();
  }
  return last_read_;
}

std::uint8_t Sb16Dsp::read_write_status() {
  if (write_busy_) {
    write_busy_ = false;
    return StatusBit | IdleStatusBits;
  }
  return IdleStatusBits;
}

// After a release the count starts at 3: with nothing else queued, three reads give 0x7F while it
// falls to 0, and the fourth queues 0xAA and gives 0xFF.
std::uint8_t Sb16Dsp::read_read_status() {
  if (polls_until_answer_) {
    if (*polls_until_answer_ == 0) {
      output_.push_back(ResetAnswer);
      polls_until_answer_.reset();
    } else {
      --*polls_until_answer_;
    }
  }
  irq_raised_ = false;
  return static_cast<std::uint8_t>(IdleStatusBits | (output_.empty() ? 0 : StatusBit));
}

void Sb16Dsp::write_command(std::uint8_t value) {
  write_busy_ = true;
  if (holding_reset_) {
    return;
  }
  // With no command pending the byte is a command; otherwise it is an argument, even when its
  // value is also a command code.
  if (!command_) {
    if (command_shape(value) == nullptr) {
      ++unknown_commands_;
      bus_->mark_unknown_command();
      return;
    }
    command_ = value;
    arguments_.clear();
  } else {
    arguments_.push_back(value);
  }
  // A command without arguments runs on its own byte, while 0xC0 waits for three more.
  if (static_cast<int>(arguments_.size()) == dsp_argument_count(*command_)) {
    const std::uint8_t command = *command_;
    // Cleared first, so that the next byte written starts a new command.
    command_.reset();
    if (before_command_) {
      before_command_();
    }
    execute(command, arguments_);
  }
}

void Sb16Dsp::execute(std::uint8_t command, const std::vector<std::uint8_t>& arguments) {
  switch (static_cast<DspCommand>(command)) {
    case DspCommand::GetVersion:
      output_.push_back(config_.dsp_major);
      output_.push_back(config_.dsp_minor);
      break;
    case DspCommand::SetOutputRate:
      // High byte first, unlike the block length: 0x56, 0x22 gives 0x5622, or 22050 Hz.
      output_rate_hz_ = static_cast<std::uint16_t>((arguments[0] << 8) | arguments[1]);
      break;
    case DspCommand::SetInputRate:
      input_rate_hz_ = static_cast<std::uint16_t>((arguments[0] << 8) | arguments[1]);
      break;
    case DspCommand::SingleCycleOutput8:
      start_transfer(false, false, arguments);
      break;
    case DspCommand::SingleCycleInput8:
      start_transfer(true, false, arguments);
      break;
    case DspCommand::AutoInitInput8:
      start_transfer(true, true, arguments);
      break;
    case DspCommand::PauseDma8:
      transfer_.paused = true;
      break;
    case DspCommand::ContinueDma8:
      transfer_.paused = false;
      break;
    case DspCommand::ExitAutoInit8:
      // The current block still runs to its end and raises its interrupt; count_frame() then stops
      // instead of reloading.
      transfer_.exit_after_block = true;
      break;
  }
}

void Sb16Dsp::start_transfer(bool input, bool auto_initialise,
                             const std::vector<std::uint8_t>& arguments) {
  // arguments: mode (mono, unsigned), then the block length - 1, low byte first.
  const auto length_minus_one = static_cast<std::uint32_t>(arguments[1] | (arguments[2] << 8));
  // A fresh record also drops a pause or exit request left by the previous transfer.
  transfer_ = Transfer{};
  transfer_.active = true;
  transfer_.input = input;
  transfer_.auto_initialise = auto_initialise;
  // Bytes 0xFF, 0x01 give 0x01FF + 1 = 512 frames. The range is 1 to 65536, so count_frame() never
  // starts from zero.
  transfer_.block_frames = length_minus_one + 1;
  transfer_.frames_left = transfer_.block_frames;
}

std::optional<std::uint32_t> Sb16Dsp::frames_to_block_end() const {
  if (!transfer_.active || transfer_.paused) {
    return std::nullopt;
  }
  return transfer_.frames_left;
}

void Sb16Dsp::capture_frame(std::uint8_t adc_sample) {
  if (!transfer_.active || !transfer_.input || transfer_.paused) {
    return;
  }
  // A byte that DMA does not take is lost and not counted, so the block grows longer in time but
  // not in bytes.
  if (dma_.write_to_memory(adc_sample)) {
    count_frame();
  }
}

std::uint8_t Sb16Dsp::playback_frame() {
  constexpr std::uint8_t Silence = 0x80;
  if (!transfer_.active || transfer_.input || transfer_.paused) {
    return Silence;
  }
  const std::optional<std::uint8_t> sample = dma_.read_from_memory();
  if (!sample) {
    return Silence;  // no DMA acknowledge: the DSP waits and plays nothing
  }
  count_frame();
  return *sample;
}

void Sb16Dsp::count_frame() {
  if (--transfer_.frames_left != 0) {
    return;
  }
  if (transfer_.auto_initialise && !transfer_.exit_after_block) {
    transfer_.frames_left = transfer_.block_frames;
  } else {
    transfer_.active = false;
  }
  // The transfer state is settled before the callback, so code it runs sees the next block or the
  // stopped transfer. While an interrupt is unacknowledged, further block ends raise no new one.
  if (!irq_raised_) {
    irq_raised_ = true;
    raise_irq_();
  }
}

}  // namespace pc
