#pragma once

#include <cstdint>

#include "kernels/kernel_types.h"

namespace kernels {

// A pattern whose code has this many zero bits or more rises too rarely to be recognised.
inline constexpr std::uint16_t RefusedZeroBits = 13600;

// The number of zero bits of `code` (0 to 18432), counted through the agreement table.
std::uint16_t count_zero_bits(const EncodedSignal& code, const AgreementTable& agreement_table);

bool is_pattern_acceptable(const EncodedSignal& code, const AgreementTable& agreement_table);

}  // namespace kernels
