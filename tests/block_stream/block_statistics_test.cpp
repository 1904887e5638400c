// Many patterns compared at once: every form gives the statistics the 64-bit form gives pattern
// by pattern, whatever the number of patterns and of blocks taken together.
#include "block_stream/block_statistics.h"

#include <gtest/gtest.h>

#include <span>
#include <vector>

#include "block_stream/first_history.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "placed_patterns.h"
#include "support/test_recordings.h"

namespace {

using block_stream::BlockCodes;
using block_stream::PreparedPatterns;

// Takes the samples by value because encoding smooths them in place, and the caller still copies
// pieces of the originals into the blocks. The fixed-size span requires exactly BlockSamples of
// them.
kernels::EncodedSignal encoded(std::vector<std::uint8_t> samples) {
  kernels::EncodedSignal code;
  kernels::encode_block(std::span<std::uint8_t, kernels::BlockSamples>(samples), code);
  return code;
}

// Builds one reference table with the 64-bit form, one pattern at a time, then checks each case's
// batched results against the same table.
TEST(BlockStatistics, EveryFormGivesEachPatternsExactStatisticsForAnyNumberOfPatternsAndBlocks) {
  kernels::AgreementTable agreement_table{};
  kernels::build_agreement_table(agreement_table);
  constexpr std::size_t Patterns = 11;  // groups of three and one left over; more than eight
  std::vector<kernels::EncodedSignal> pattern_codes;
  std::vector<std::vector<std::uint8_t>> pattern_samples;
  for (std::uint32_t pattern = 0; pattern < Patterns; ++pattern) {
    pattern_samples.push_back(block_stream_testing::loud_noise(pattern + 1));
    pattern_codes.push_back(encoded(pattern_samples.back()));
  }
  // Blocks of faint noise, each but the first holding the start of one of the patterns.
  constexpr std::size_t Blocks = 10;
  // Entry 0 is the history the first block is compared after, so block b has its code at b + 1 and
  // its history at b.
  std::vector<kernels::EncodedSignal> codes = {block_stream::first_history_code()};
  for (std::uint32_t block = 0; block < Blocks; ++block) {
    std::vector<std::uint8_t> samples =
        testing_support::noise(kernels::BlockSamples, 50 + block, 0x80 - 2, 0x80 + 2);
    if (block > 0) {
      const std::vector<std::uint8_t>& pattern = pattern_samples[block % Patterns];
      // Block b holds pattern b from sample 1000 * b on, less the pattern's last 1000 * b samples,
      // so the copy ends exactly at the block's end. Block 3, for instance, starts pattern 3 at
      // sample 3000 and drops its last 3000.
      std::copy(pattern.begin(), pattern.end() - 1000 * block, samples.begin() + 1000 * block);
    }
    codes.push_back(encoded(samples));
  }
  std::vector<BlockCodes> blocks;
  for (std::size_t block = 0; block < Blocks; ++block) {
    // These are pointers into codes, so codes must be complete by now: a later push_back could
    // move its elements.
    blocks.push_back({&codes[block], &codes[block + 1]});
  }
  // The reference: each pattern alone through the 64-bit form.
  std::vector<kernels::ComparisonStats> expected(Blocks * Patterns);
  for (std::size_t pattern = 0; pattern < Patterns; ++pattern) {
    const PreparedPatterns one = block_stream::prepare_patterns(
        agreement_table, {pattern_codes[pattern]}, kernels::KernelForm::Word64);
    for (std::size_t block = 0; block < Blocks; ++block) {
      // Results lie block after block, with one entry for each pattern: block 2, pattern 1 is
      // entry 2 * 11 + 1 = 23.
      block_stream::compare_block(kernels::KernelForm::Word64, one, *blocks[block].history_code,
                                  *blocks[block].live_code,
                                  std::span(&expected[block * Patterns + pattern], 1));
    }
  }
  // Makes sure the table holds a strong match, so that the forms are not compared on noise alone.
  EXPECT_GE(expected[2 * Patterns + 1].max, 17000u);  // the block after it sees it whole
  struct Case {
    kernels::KernelForm form;
    std::size_t patterns;
    std::size_t blocks_at_once;
  };
  // The batch sizes include ones that do not divide the 10 blocks: 3 at once gives calls of 3, 3,
  // 3 and 1, and 4 at once gives 4, 4 and 2.
  const Case cases[] = {
      {kernels::KernelForm::Fast, Patterns, Blocks}, {kernels::KernelForm::Fast, Patterns, 3},
      {kernels::KernelForm::Fast, 1, Blocks},        {kernels::KernelForm::Fast, 4, 1},
      {kernels::KernelForm::Word64, Patterns, 4},    {kernels::KernelForm::Plain, 5, Blocks},
  };
  for (const Case& test_case : cases) {
    // A case takes the first patterns of the list, so a pattern keeps its index in the reference.
    const PreparedPatterns patterns = block_stream::prepare_patterns(
        agreement_table,
        std::vector<kernels::EncodedSignal>(
            pattern_codes.begin(),
            pattern_codes.begin() + static_cast<std::ptrdiff_t>(test_case.patterns)),
        test_case.form);
    std::vector<kernels::ComparisonStats> stats(Blocks * test_case.patterns);
    for (std::size_t first = 0; first < Blocks; first += test_case.blocks_at_once) {
      const std::size_t count = std::min(test_case.blocks_at_once, Blocks - first);
      // Each call gets just the part of stats that belongs to its blocks. With 11 patterns and 3
      // blocks at once, the last call starts at block 9 and fills the 11 entries from 99.
      block_stream::compare_blocks(
          test_case.form, patterns, std::span(blocks).subspan(first, count),
          std::span(stats).subspan(first * test_case.patterns, count * test_case.patterns));
    }
    for (std::size_t block = 0; block < Blocks; ++block) {
      for (std::size_t pattern = 0; pattern < test_case.patterns; ++pattern) {
        // The two tables have different row lengths: with 4 patterns, block 2, pattern 3 is entry
        // 11 of stats but entry 25 of expected.
        EXPECT_EQ(stats[block * test_case.patterns + pattern], expected[block * Patterns + pattern])
            << kernels::kernel_form_name(test_case.form) << ", " << test_case.patterns
            << " patterns, " << test_case.blocks_at_once << " blocks at once: block " << block
            << ", pattern " << pattern;
      }
    }
  }
}

}  // namespace
