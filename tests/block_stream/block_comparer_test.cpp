#include "block_stream/block_comparer.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "told_blocks.h"

namespace block_stream {
namespace {

using block_stream_testing::block_of;
using block_stream_testing::blocks_alone;
using block_stream_testing::noise;
using block_stream_testing::Told;
using block_stream_testing::ToldBlocks;
using block_stream_testing::two_patterns;

// Block by block, a source gives what the scan of the same sound gives; after a reset the next
// block is compared as a first, numbered 1, and placed at the sample it is given.
TEST(BlockComparer, GivesTheScansStatisticsAndStartsAgainAfterAReset) {
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> sound = noise(6 * kernels::BlockSamples, 3);
  BlockComparer comparer(4, kernels::KernelForm::Fast, patterns);
  ToldBlocks got;
  for (std::size_t block = 0; block < 6; ++block) {
    if (block == 4) {
      comparer.reset_history();
    }
    // After the reset, a gap of 1,000 samples.
    const auto first_sample =
        static_cast<std::int64_t>(block * kernels::BlockSamples + (block >= 4 ? 1'000 : 0));
    const ComparedBlock compared = comparer.compare(block_of(sound, block), first_sample);
    EXPECT_EQ(compared.matched, nullptr);
    got.block_compared(compared);
  }
  const std::vector<std::uint8_t> before(sound.begin(), sound.begin() + 4 * kernels::BlockSamples);
  const std::vector<std::uint8_t> after(sound.begin() + 4 * kernels::BlockSamples, sound.end());
  std::vector<Told> expected = blocks_alone(4, before, patterns);
  const std::vector<Told> then =
      blocks_alone(4, after, patterns, 4 * kernels::BlockSamples + 1'000);
  expected.insert(expected.end(), then.begin(), then.end());
  EXPECT_EQ(got.told(), expected);
}

}  // namespace
}  // namespace block_stream
