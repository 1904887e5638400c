#pragma once

#include <functional>
#include <vector>

#include "block_stream/block_listener.h"
#include "block_stream/block_statistics.h"
#include "placed_patterns.h"

namespace block_stream_testing {

using BlockSink = std::function<void(const block_stream::ComparedBlock& block,
                                     const std::vector<const kernels::EncodedSignal*>& codes)>;

// One pattern as the comparison holds it.
block_stream::PreparedPatterns prepared_pattern(const Bytes& pattern);

// `recording` compared with `patterns` block by block as a source is, each whole block handed to
// `told` with the patterns' codes; the history reset before each block that `resets_before`
// names (numbered from 0 in the recording).
void compare_recording(const block_stream::PreparedPatterns& patterns, const Bytes& recording,
                       const BlockSink& told, const std::vector<std::int64_t>& resets_before = {});

}  // namespace block_stream_testing
