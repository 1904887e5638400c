#pragma once

#include <cstddef>
#include <memory>

#include "kernels/kernel_types.h"

namespace bench {

// The straightforward way to the same statistics, to measure the kernels against: a
// double-precision FFTW correlation of the ±1 stream with each pattern, real transforms of the
// whole stream, pattern spectra computed once, plans measured before timing.
class FftwYardstick {
 public:
  explicit FftwYardstick(const kernels::PatternCodes& patterns);
  ~FftwYardstick();
  FftwYardstick(const FftwYardstick&) = delete;
  FftwYardstick& operator=(const FftwYardstick&) = delete;

  void compare(const kernels::EncodedSignal& history, const kernels::EncodedSignal& live,
               std::size_t pattern_count, kernels::SlotStats& slot_stats);

 private:
  struct Buffers;
  std::unique_ptr<Buffers> buffers_;
};

}  // namespace bench
