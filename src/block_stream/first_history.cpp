/*
 * Builds the starting history from a generator state set afresh in each call, so nothing carries
 * over between calls.
 */
#include "block_stream/first_history.h"

#include "kernels/noise_generator.h"

namespace block_stream {

kernels::EncodedSignal first_history_code() {
  kernels::EncodedSignal code;
  std::uint16_t random_state = kernels::RandomStartState;
  kernels::fill_random_code(code, random_state);
  return code;
}

}  // namespace block_stream
