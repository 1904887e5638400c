/*
 * Sums a code's table entries and accepts it below the limit: 13,599 passes, 13,600 does not.
 */
#include "kernels/pattern_acceptability.h"

namespace kernels {

std::uint16_t count_zero_bits(const EncodedSignal& code, const AgreementTable& agreement_table) {
  unsigned zero_bits = 0;
  for (const std::uint8_t byte : code) {
    zero_bits += agreement_table[byte];
  }
  // With entries up to 8, 2304 bytes give at most 18,432, which fits.
  return static_cast<std::uint16_t>(zero_bits);
}

bool is_pattern_acceptable(const EncodedSignal& code, const AgreementTable& agreement_table) {
  return count_zero_bits(code, agreement_table) < RefusedZeroBits;
}

}  // namespace kernels
