/*
 * Moves single bytes between a device and machine memory under registers that the program sets
 * through ports. The program loads address, count, page and mode, then unmasks the channel; the
 * device side then calls write_to_memory or read_from_memory, which check mask and direction, move
 * the byte and call advance. The 16-bit registers pass through 8-bit ports in two halves, chosen
 * by one flip-flop that all channels share, so a program clears it before a register pair.
 */
#include "pc/dma8237.h"

namespace pc {

namespace {

constexpr std::uint8_t ChannelBits = 0x03;
constexpr std::uint8_t MaskBit = 0x04;
constexpr std::uint8_t TransferTypeShift = 2;
constexpr std::uint8_t AutoInitialiseBit = 0x10;

}  // namespace

Dma8237::Dma8237(Memory& memory) : memory_(memory) {}

void Dma8237::register_ports(PortBus& bus) {
  for (int channel = 0; channel < Channels; ++channel) {
    for (const bool count_register : {false, true}) {
      // Address and count ports alternate: channel 2 has its address at port 4 and its count at
      // port 5. The handlers capture this object, so it must outlive their use.
      const auto port = static_cast<std::uint16_t>(2 * channel + (count_register ? 1 : 0));
      bus.map(
          port, [this, channel, count_register] { return read_register(channel, count_register); },
          [this, channel, count_register](std::uint8_t value) {
            write_register(channel, count_register, value);
          });
    }
    bus.map(
        PagePorts[static_cast<std::size_t>(channel)], [this, channel] { return at(channel).page; },
        [this, channel](std::uint8_t value) { at(channel).page = value; });
  }
  static constexpr std::array<PortEntry<Dma8237>, 4> Table{{
      {StatusPort, &Dma8237::read_status, nullptr},
      {SingleMaskPort, nullptr, &Dma8237::write_single_mask},
      {ModePort, nullptr, &Dma8237::write_mode},
      {ClearFlipFlopPort, nullptr, &Dma8237::clear_flip_flop},
  }};
  bus.register_ports<Dma8237>(0, *this, Table);
}

void Dma8237::write_single_mask(std::uint8_t value) {
  at(value & ChannelBits).masked = (value & MaskBit) != 0;
}

void Dma8237::write_mode(std::uint8_t value) {
  // The whole byte is kept and decoded on use. For 0x58, the low bits pick channel 0, (0x58 >> 2)
  // & 3 is 2, which means memory to device, and bit 0x10 turns auto-initialise on.
  at(value & ChannelBits).mode = value;
}

std::uint8_t Dma8237::read_status() {
  const std::uint8_t status = terminal_counts_;
  terminal_counts_ = 0;  // reading clears the terminal-count bits
  return status;
}

void Dma8237::write_register(int channel, bool count_register, std::uint8_t value) {
  Channel& c = at(channel);
  std::uint16_t& base = count_register ? c.base_count : c.base_address;
  std::uint16_t& current = count_register ? c.current_count : c.current_address;
  // The low byte comes first: from a cleared flip-flop, writing 0x34 and then 0x12 gives 0x1234.
  // The half not being written keeps its old value.
  if (flip_flop_high_) {
    base = static_cast<std::uint16_t>((base & 0x00FF) | (value << 8));
  } else {
    base = static_cast<std::uint16_t>((base & 0xFF00) | value);
  }
  current = base;  // writing a base register loads the current one too
  flip_flop_high_ = !flip_flop_high_;
}

std::uint8_t Dma8237::read_register(int channel, bool count_register) {
  const Channel& c = at(channel);
  const std::uint16_t value = count_register ? c.current_count : c.current_address;
  // Reads flip the same flip-flop as writes, so a lone read shifts the meaning of the next
  // register access on any channel.
  const bool high = flip_flop_high_;
  flip_flop_high_ = !flip_flop_high_;
  return static_cast<std::uint8_t>(high ? value >> 8 : value & 0xFF);
}

Dma8237::Direction Dma8237::direction(const Channel& channel) const {
  switch ((channel.mode >> TransferTypeShift) & 0x03) {
    case 1:
      return Direction::ToMemory;  // "write" transfer: device to memory
    case 2:
      return Direction::FromMemory;  // "read" transfer: memory to device
    default:
      return Direction::Verify;
  }
}

std::uint32_t Dma8237::current_address(int channel) const {
  const Channel& c = at(channel);
  // The page supplies address bits 16 to 19 and is not touched by advance: page 3 with address
  // 0xFFFF is 0x3FFFF, and the next byte is at 0x30000.
  return (static_cast<std::uint32_t>(c.page & 0x0F) << 16) | c.current_address;
}

bool Dma8237::write_to_memory(int channel, std::uint8_t value) {
  const Channel& c = at(channel);
  if (c.masked || direction(c) != Direction::ToMemory) {
    return false;
  }
  *memory_.at(current_address(channel)) = value;
  advance(channel);
  return true;
}

std::optional<std::uint8_t> Dma8237::read_from_memory(int channel) {
  const Channel& c = at(channel);
  if (c.masked || direction(c) != Direction::FromMemory) {
    return std::nullopt;
  }
  const std::uint8_t value = *memory_.at(current_address(channel));
  advance(channel);
  return value;
}

void Dma8237::advance(int channel) {
  Channel& c = at(channel);
  ++c.current_address;
  // The test uses the count before the decrement, so a programmed count of N moves N + 1 bytes:
  // with 1, the first byte sees 1 and returns, the second sees 0 and ends the block.
  if (c.current_count-- != 0) {
    return;
  }
  // Terminal count: the count has gone past zero.
  terminal_counts_ |= static_cast<std::uint8_t>(1U << channel);
  if ((c.mode & AutoInitialiseBit) != 0) {
    c.current_address = c.base_address;
    c.current_count = c.base_count;
  } else {
    // Without auto-initialise the channel refuses further bytes until the program unmasks it.
    c.masked = true;
  }
}

}  // namespace pc
