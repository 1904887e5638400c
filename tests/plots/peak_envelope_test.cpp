/*
 * Checks the peak envelope, which keeps the low and high of a growing run of blocks in a fixed
 * number of buckets, against a brute-force scan of the same blocks. Random blocks go both into the
 * envelope and into range_of, and the columns drawn from the envelope must lie between two
 * brute-force ranges: the column's own blocks and those blocks widened by one bucket's span. A
 * second test pins down when buckets merge and what empty input gives.
 */
#include "plots/peak_envelope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace plots {
namespace {

constexpr std::size_t Lanes = 3;
constexpr std::size_t Buckets = 64;

// Background values with rare single-block peaks, as a scan's coincidences are.
std::vector<std::vector<std::uint16_t>> blocks_of(std::size_t count, unsigned seed) {
  // The fixed seed gives a case the same blocks on each run with the same library, so a failure
  // can be repeated.
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> background(2, 12);
  // One value in 500 on average becomes a peak of 62 to 72, far above the background of 2 to 12,
  // so a dropped or misplaced peak shows in a column's high.
  std::uniform_int_distribution<int> peak(0, 499);
  std::vector<std::vector<std::uint16_t>> blocks(count, std::vector<std::uint16_t>(Lanes));
  for (auto& block : blocks) {
    for (std::uint16_t& value : block) {
      value = static_cast<std::uint16_t>(peak(generator) == 0 ? 60 + background(generator)
                                                              : background(generator));
    }
  }
  return blocks;
}

// The range of the blocks from `first` (rounded down) to `end` (rounded up), brute force.
ColumnRange range_of(const std::vector<std::vector<std::uint16_t>>& blocks, std::size_t lane,
                     double first, double end) {
  ColumnRange range;
  // The widened range can start below block 0, and converting a negative double to size_t is
  // undefined, so it is clamped first.
  const auto from = static_cast<std::size_t>(std::max(0.0, std::floor(first)));
  const auto to = std::min(blocks.size(), static_cast<std::size_t>(std::ceil(end)));
  // At least one block is taken even if first equals end, and an end past the last block stops at
  // the last block.
  for (std::size_t block = from; block < std::max(to, from + 1) && block < blocks.size(); ++block) {
    range.take(blocks[block][lane]);
  }
  return range;
}

// Against the blocks themselves: every column holds the whole range of the blocks it covers
// (no peak dropped), and nothing from further than one bucket's span beside them (the peak
// stays where it was).
TEST(PeakEnvelope, EveryColumnHoldsItsBlocksPeaksAndNothingFromFarAway) {
  struct Case {
    std::size_t blocks;
    std::size_t width;
  };
  // The sizes sit on the edges: fewer blocks than columns, exactly full buckets, one block more
  // (which forces the first merge), uneven quotients and a single column.
  const Case cases[] = {
      {1, 50},    {7, 50},   {Buckets, 50}, {Buckets + 1, 50}, {3 * Buckets + 5, 50},
      {1000, 37}, {1000, 1}, {28'800, 50},  {100'003, 31},     {40, 100},
  };
  for (const Case& test_case : cases) {
    const auto blocks = blocks_of(test_case.blocks, static_cast<unsigned>(test_case.blocks));
    PeakEnvelope envelope(Lanes, Buckets);
    for (const auto& block : blocks) {
      envelope.add(block);
    }
    ASSERT_EQ(envelope.blocks(), test_case.blocks);
    EXPECT_LE(envelope.buckets_used(), Buckets);
    // Merged buckets blur positions by up to one span. With 1000 blocks in 64 buckets the span is
    // 16, so column 1 of 37 must cover blocks 27 to 54 and may take values from blocks 11 to 70.
    const auto span = static_cast<double>(envelope.blocks_per_bucket());
    for (std::size_t lane = 0; lane < Lanes; ++lane) {
      const std::vector<ColumnRange> columns = envelope.columns(lane, test_case.width);
      ASSERT_EQ(columns.size(), test_case.width);
      ColumnRange everything;
      for (std::size_t column = 0; column < test_case.width; ++column) {
        // Exact quotients of whole numbers: the column's own blocks, no more.
        const double first =
            static_cast<double>(column * test_case.blocks) / static_cast<double>(test_case.width);
        const double end = static_cast<double>((column + 1) * test_case.blocks) /
                           static_cast<double>(test_case.width);
        const ColumnRange own = range_of(blocks, lane, first, end);
        const ColumnRange near = range_of(blocks, lane, first - span, end + span);
        const ColumnRange& got = columns[column];
        ASSERT_FALSE(got.empty()) << test_case.blocks << " blocks, column " << column;
        EXPECT_LE(got.low, own.low) << test_case.blocks << " blocks, column " << column;
        EXPECT_GE(got.high, own.high) << test_case.blocks << " blocks, column " << column;
        EXPECT_GE(got.low, near.low) << test_case.blocks << " blocks, column " << column;
        EXPECT_LE(got.high, near.high) << test_case.blocks << " blocks, column " << column;
        everything.take(got);
      }
      // The huge end is cut to the block count, so this compares all columns together with the
      // range of the whole run.
      EXPECT_EQ(everything.high, range_of(blocks, lane, 0, 1e12).high) << test_case.blocks;
      EXPECT_EQ(everything.low, range_of(blocks, lane, 0, 1e12).low) << test_case.blocks;
    }
  }
}

TEST(PeakEnvelope, BucketsDoubleTheirSpanOnlyWhenAllAreFull) {
  PeakEnvelope envelope(1, 4);
  const std::uint16_t value = 5;
  std::vector<std::size_t> spans;
  for (int block = 0; block < 17; ++block) {
    envelope.add(std::span<const std::uint16_t>(&value, 1));
    spans.push_back(envelope.blocks_per_bucket());
  }
  // The merge happens when a block finds no free bucket, not when the last one fills: blocks 5, 9
  // and 17 raise the span to 2, 4 and 8.
  EXPECT_EQ(spans, (std::vector<std::size_t>{1, 1, 1, 1, 2, 2, 2, 2, 4, 4, 4, 4, 4, 4, 4, 4, 8}));
  EXPECT_EQ(envelope.buckets_used(), 3u);  // 8 + 8 + 1
  EXPECT_TRUE(envelope.columns(0, 0).empty());
  EXPECT_TRUE(PeakEnvelope(1, 4).columns(0, 3)[0].empty());
}

}  // namespace
}  // namespace plots
