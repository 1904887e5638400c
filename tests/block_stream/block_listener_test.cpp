#include "block_stream/block_listener.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

#include "kernels/agreement_table.h"
#include "kernels/alignment_agreement.h"
#include "kernels/block_encoding.h"
#include "kernels/word64_comparison.h"

namespace block_stream {
namespace {

kernels::PatternSamples noise_block(std::uint32_t seed, int low, int high) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(low, high);
  kernels::PatternSamples samples;
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return samples;
}

// Encoding smooths the samples in place, so it takes a copy.
kernels::EncodedSignal encoded(kernels::PatternSamples samples) {
  kernels::EncodedSignal code;
  kernels::encode_block(samples, code);
  return code;
}

// The counts of every pass give exactly the comparison's sum, minimum and maximum.
TEST(AgreementCounts, GiveTheComparisonsStatistics) {
  kernels::AgreementTable table;
  kernels::build_agreement_table(table);
  for (const std::uint32_t seed : {1u, 2u, 3u}) {
    kernels::EncodedSignal history = encoded(noise_block(seed, 0, 255));
    kernels::EncodedSignal live = encoded(noise_block(seed + 10, 0, 255));
    kernels::PatternCodes patterns{};
    patterns[0] = encoded(noise_block(seed + 20, 0, 255));
    const std::vector<std::uint16_t> counts = kernels::agreement_counts(history, live, patterns[0]);
    kernels::SlotStats expected{};
    kernels::EncodedSignal live_copy = live;
    kernels::word64::compare_one_pattern({live_copy, history, patterns, table, expected});
    // compare_one_pattern leaves the history equal to the live code it found.
    history = encoded(noise_block(seed, 0, 255));
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0u), expected[0].sum) << seed;
    EXPECT_EQ(*std::min_element(counts.begin(), counts.end()), expected[0].min) << seed;
    EXPECT_EQ(*std::max_element(counts.begin(), counts.end()), expected[0].max) << seed;
  }
}

// A pattern laid into quiet noise at a known offset, across the boundary of two blocks or wholly
// in the history block, is found at that offset to the sample.
TEST(BestAlignment, FindsAPlacedPatternAtItsOffset) {
  const kernels::PatternSamples pattern = noise_block(50, 0, 255);
  for (const std::size_t offset : {1u, 5'000u, 9'216u, 18'431u}) {
    std::vector<std::uint8_t> stream(2 * kernels::BlockSamples);
    const kernels::PatternSamples quiet_first = noise_block(60, 126, 130);
    const kernels::PatternSamples quiet_second = noise_block(61, 126, 130);
    std::copy(quiet_first.begin(), quiet_first.end(), stream.begin());
    std::copy(quiet_second.begin(), quiet_second.end(), stream.begin() + kernels::BlockSamples);
    std::copy(pattern.begin(), pattern.end(), stream.begin() + static_cast<std::ptrdiff_t>(offset));
    kernels::PatternSamples history_samples;
    kernels::PatternSamples live_samples;
    std::copy_n(stream.begin(), kernels::BlockSamples, history_samples.begin());
    std::copy_n(stream.begin() + kernels::BlockSamples, kernels::BlockSamples,
                live_samples.begin());
    const kernels::Alignment best =
        kernels::best_alignment(encoded(history_samples), encoded(live_samples), encoded(pattern));
    EXPECT_EQ(best.pass, offset);
    EXPECT_GT(best.agreement_count, 18'000u) << offset;
    // Block 12 compares after block 11, which starts at 10 blocks.
    ComparedBlock twelfth;
    twelfth.number = 12;
    twelfth.first_sample = 11 * kernels::BlockSamples;
    EXPECT_EQ(pattern_start_sample(twelfth, best.pass),
              static_cast<std::int64_t>(10 * kernels::BlockSamples + offset));
    // A source whose history was reset after a gap numbers its blocks anew: the block's own
    // first sample places the pattern.
    ComparedBlock after_gap;
    after_gap.number = 1;
    after_gap.first_sample = 500'000;
    EXPECT_EQ(pattern_start_sample(after_gap, best.pass),
              static_cast<std::int64_t>(500'000 - kernels::BlockSamples + offset));
  }
}

}  // namespace
}  // namespace block_stream
