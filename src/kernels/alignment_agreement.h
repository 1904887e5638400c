#pragma once

#include <cstdint>
#include <vector>

#include "kernels/kernel_types.h"

namespace kernels {

// One alignment of the pattern against the stream of history and live code: at pass p (1 to
// 18,432) the pattern lies over the stream's samples p to p + 18,431, counted from the first
// sample of the history block.
struct Alignment {
  std::size_t pass = 0;
  std::uint16_t agreement_count = 0;
};

// The agreement count of every pass, in pass order: the counts whose sum, minimum and maximum
// the comparison gives.
std::vector<std::uint16_t> agreement_counts(const EncodedSignal& history_code,
                                            const EncodedSignal& live_code,
                                            const EncodedSignal& pattern_code);

// The pass with the most agreeing bits; the earliest of equals.
Alignment best_alignment(const EncodedSignal& history_code, const EncodedSignal& live_code,
                         const EncodedSignal& pattern_code);

}  // namespace kernels
