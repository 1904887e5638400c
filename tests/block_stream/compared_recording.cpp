#include "compared_recording.h"

#include <algorithm>
#include <span>

#include "block_stream/block_comparer.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"

namespace block_stream_testing {

block_stream::PreparedPatterns prepared_pattern(const Bytes& pattern) {
  block_stream::PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  kernels::PatternSamples samples;
  std::copy(pattern.begin(), pattern.end(), samples.begin());
  kernels::encode_block(samples, patterns.codes[0]);
  patterns.count = 1;
  return patterns;
}

void compare_recording(const block_stream::PreparedPatterns& patterns, const Bytes& recording,
                       const BlockSink& told, const std::vector<std::int64_t>& resets_before) {
  block_stream::BlockComparer comparer(0, kernels::KernelForm::Fast, patterns);
  std::vector<const kernels::EncodedSignal*> codes;
  for (std::size_t slot = 0; slot < patterns.count; ++slot) {
    codes.push_back(&patterns.codes[slot]);
  }
  for (std::int64_t first = 0; first + Block <= static_cast<std::int64_t>(recording.size());
       first += Block) {
    if (std::find(resets_before.begin(), resets_before.end(), first / Block) !=
        resets_before.end()) {
      comparer.reset_history();
    }
    const std::span<const std::uint8_t, kernels::BlockSamples> block(recording.data() + first,
                                                                     kernels::BlockSamples);
    told(comparer.compare(block, first), codes);
  }
}

}  // namespace block_stream_testing
