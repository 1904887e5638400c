#pragma once

#include "kernels/kernel_types.h"

namespace block_stream {

// The history that the first block is compared after: 1,152 words from the pseudo-random
// generator's start state, in ascending address order, as a comparison run begins.
kernels::EncodedSignal first_history_code();

}  // namespace block_stream
