#include "watch_sounds.h"

namespace watch_testing {

double seconds_of(std::int64_t offset) {
  return static_cast<double>(offset) / kernels::SampleRateHz;
}

}  // namespace watch_testing
