/*
 * Holds the machine's memory as one zero-filled heap block and turns physical addresses, 0 to
 * 0xFFFFF, into pointers into it.
 */
#include "pc/memory.h"

#include <cassert>

namespace pc {

Memory::Memory() : bytes_(std::make_unique<std::uint8_t[]>(Size)) {}

std::uint8_t* Memory::at(std::uint32_t physical_address) {
  assert(physical_address < Size);
  return bytes_.get() + physical_address;
}

const std::uint8_t* Memory::at(std::uint32_t physical_address) const {
  assert(physical_address < Size);
  return bytes_.get() + physical_address;
}

}  // namespace pc
