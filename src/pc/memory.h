#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace pc {

// Conventional memory: a buffer's physical address is its offset in this array.
class Memory {
 public:
  static constexpr std::uint32_t Size = 1024 * 1024;

  Memory();

  std::uint8_t* at(std::uint32_t physical_address);
  const std::uint8_t* at(std::uint32_t physical_address) const;

 private:
  std::unique_ptr<std::uint8_t[]> bytes_;
};

}  // namespace pc
