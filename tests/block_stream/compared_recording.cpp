/*
 * Runs a recording through a single BlockComparer on the calling thread, so that what a test is
 * told depends on no pool or reader.
 */
#include "compared_recording.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "block_stream/block_comparer.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"

namespace block_stream_testing {

block_stream::PreparedPatterns prepared_pattern(const Bytes& pattern) {
  kernels::AgreementTable agreement_table{};
  kernels::build_agreement_table(agreement_table);
  kernels::PatternSamples samples;
  // Copies the pattern whole, so it must be no longer than the sample array.
  std::copy(pattern.begin(), pattern.end(), samples.begin());
  std::vector<kernels::EncodedSignal> codes(1);
  kernels::encode_block(samples, codes[0]);
  return block_stream::prepare_patterns(agreement_table, std::move(codes));
}

void compare_recording(const block_stream::PreparedPatterns& patterns, const Bytes& recording,
                       const BlockSink& told, const std::vector<std::int64_t>& resets_before) {
  // One comparer serves the whole recording, as it carries the history from each block to the
  // next.
  block_stream::BlockComparer comparer(0, kernels::KernelForm::Fast, patterns);
  std::vector<const kernels::EncodedSignal*> codes;
  for (const kernels::EncodedSignal& code : patterns.codes) {
    // Points into patterns, so the codes handed to told are good only while patterns lives.
    codes.push_back(&code);
  }
  // A last piece shorter than a block is left out: two and a half blocks give two calls.
  for (std::int64_t first = 0; first + Block <= static_cast<std::int64_t>(recording.size());
       first += Block) {
    if (std::find(resets_before.begin(), resets_before.end(), first / Block) !=
        resets_before.end()) {
      // Comes before the compare, so the named block itself is the first after the reset.
      comparer.reset_history();
    }
    const std::span<const std::uint8_t, kernels::BlockSamples> block(recording.data() + first,
                                                                     kernels::BlockSamples);
    told(comparer.compare(block, first), codes);
  }
}

}  // namespace block_stream_testing
