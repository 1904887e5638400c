#include "block_stream/first_history.h"

#include <gtest/gtest.h>

#include <vector>

namespace block_stream {
namespace {

TEST(FirstHistoryCode, HoldsTheGeneratorsFirstWordsInAscendingOrder) {
  const kernels::EncodedSignal code = first_history_code();
  // 0x0787, 0x83C3, 0xC1E1, 0x60F0, each low byte first.
  const std::uint8_t first_bytes[] = {0x87, 0x07, 0xC3, 0x83, 0xE1, 0xC1, 0xF0, 0x60};
  for (std::size_t byte = 0; byte < std::size(first_bytes); ++byte) {
    EXPECT_EQ(code[byte], first_bytes[byte]) << byte;
  }
  // The generator repeats every 1,785 draws, so the code is not periodic within its 1,152.
  EXPECT_NE(std::vector(code.begin(), code.begin() + 8), std::vector(code.end() - 8, code.end()));
}

}  // namespace
}  // namespace block_stream
