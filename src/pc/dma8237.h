#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "pc/memory.h"
#include "pc/port_bus.h"

namespace pc {

// The AT's first 8237 (channels 0 to 3, 8-bit transfers) with its page registers. Modelled:
// the single mask, mode and flip-flop ports, address, count and page per channel, single
// transfers with address increment, auto-initialise, and terminal count. Like the chip, the
// address wraps within its 64 KiB page.
class Dma8237 {
 public:
  static constexpr int Channels = 4;
  static constexpr std::uint16_t SingleMaskPort = 0x0A;
  static constexpr std::uint16_t ModePort = 0x0B;
  static constexpr std::uint16_t ClearFlipFlopPort = 0x0C;
  static constexpr std::uint16_t StatusPort = 0x08;
  static constexpr std::array<std::uint16_t, Channels> PagePorts{0x87, 0x83, 0x81, 0x82};

  enum class Direction : std::uint8_t { Verify, ToMemory, FromMemory };

  explicit Dma8237(Memory& memory);
  void register_ports(PortBus& bus);

  // The device side (DREQ/DACK) of one channel. Each call moves one byte; nothing moves while
  // the channel is masked or programmed for the other direction.
  bool write_to_memory(int channel, std::uint8_t value);
  std::optional<std::uint8_t> read_from_memory(int channel);

  bool masked(int channel) const { return at(channel).masked; }
  std::uint32_t current_address(int channel) const;
  std::uint16_t current_count(int channel) const { return at(channel).current_count; }

  // Port handlers.
  void write_single_mask(std::uint8_t value);
  void write_mode(std::uint8_t value);
  void clear_flip_flop(std::uint8_t) { flip_flop_high_ = false; }
  std::uint8_t read_status();

 private:
  struct Channel {
    std::uint16_t base_address = 0;
    std::uint16_t current_address = 0;
    std::uint16_t base_count = 0;
    std::uint16_t current_count = 0;
    std::uint8_t page = 0;
    std::uint8_t mode = 0;
    bool masked = true;
  };

  Channel& at(int channel) { return channels_[static_cast<std::size_t>(channel)]; }
  const Channel& at(int channel) const { return channels_[static_cast<std::size_t>(channel)]; }
  Direction direction(const Channel& channel) const;
  void write_register(int channel, bool count_register, std::uint8_t value);
  std::uint8_t read_register(int channel, bool count_register);
  // After each byte: step the address and count, and handle the terminal count.
  void advance(int channel);

  Memory& memory_;
  std::array<Channel, Channels> channels_{};
  bool flip_flop_high_ = false;
  std::uint8_t terminal_counts_ = 0;
};

// One channel as a device sees it: its DREQ/DACK pair.
class DmaChannel {
 public:
  DmaChannel(Dma8237& controller, int channel) : controller_(controller), channel_(channel) {}
  bool write_to_memory(std::uint8_t value) { return controller_.write_to_memory(channel_, value); }
  std::optional<std::uint8_t> read_from_memory() { return controller_.read_from_memory(channel_); }

 private:
  Dma8237& controller_;
  int channel_;
};

}  // namespace pc
