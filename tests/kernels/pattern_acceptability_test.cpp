/*
 * Checks is_pattern_acceptable on both sides of its limit with codes built to hold a chosen number
 * of zero bits, then on a flat recording taken through smoothing and encoding.
 */
#include "kernels/pattern_acceptability.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "kernels/agreement_table.h"
#include "kernels/signal_encoding.h"

namespace kernels {
namespace {

// A code with exactly `rise_bits` one bits, spread over the whole block.
EncodedSignal code_with_rises(std::size_t rise_bits) {
  EncodedSignal code{};
  for (std::size_t bit = 0; bit < rise_bits; ++bit) {
    // Steps of 5 hit distinct positions as long as 5 shares no factor with BlockSamples, so no bit
    // is set twice. Four rises go to bits 0, 5, 10 and 15: bytes 0x21 and 0x84.
    const std::size_t position = bit * 5 % BlockSamples;
    code[position / 8] = static_cast<std::uint8_t>(code[position / 8] | (1u << (position % 8)));
  }
  return code;
}

struct AcceptabilityCase {
  std::size_t zero_bits;
  bool acceptable;
};

TEST(PatternAcceptability, RefusesFrom13600ZeroBitsOn) {
  const AcceptabilityCase cases[] = {
      {0, true}, {13599, true}, {13600, false}, {13601, false}, {BlockSamples, false}};
  for (const AcceptabilityCase& test_case : cases) {
    const EncodedSignal code = code_with_rises(BlockSamples - test_case.zero_bits);
    EXPECT_EQ(count_zero_bits(code, built_agreement_table()), test_case.zero_bits);
    EXPECT_EQ(is_pattern_acceptable(code, built_agreement_table()), test_case.acceptable)
        << test_case.zero_bits << " zero bits";
  }
}

// Smoothing turns the inner samples into 146 ((294 >> 2) + (147 >> 1)) but keeps both ends at 147,
// so one rise remains, just before the last sample.
TEST(PatternAcceptability, RefusesAConstantRecording) {
  PatternSamples samples;
  samples.fill(0x93);
  smooth_samples(samples, BlockSamples - 2);
  EncodedSignal code;
  encode_signal(samples, BlockSamples / 16, code);
  EXPECT_GE(count_zero_bits(code, built_agreement_table()), BlockSamples - 1);
  EXPECT_FALSE(is_pattern_acceptable(code, built_agreement_table()));
}

}  // namespace
}  // namespace kernels
