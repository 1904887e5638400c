// The in-memory scan that the stream's tests compare with, against the comparison itself.
#include "support/recording_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include "block_stream/first_history.h"
#include "kernels/block_encoding.h"
#include "kernels/word64_comparison.h"
#include "told_blocks.h"

namespace {

using block_stream::first_history_code;
using block_stream::PreparedPatterns;
using block_stream_testing::noise;
using block_stream_testing::two_patterns;
using testing_support::scan_recording;

// Recomputes the statistics block by block with a direct call of the two-pattern comparison, in
// the same form that the scan is asked to use.
TEST(ScanRecording, ComparesEveryWholeBlockAfterTheOneBeforeIt) {
  const PreparedPatterns patterns = two_patterns();
  // The 100 samples after the third block are too few for another, so the scan must leave them
  // out.
  const std::vector<std::uint8_t> recording = noise(3 * kernels::BlockSamples + 100, 7);
  const auto slot_stats = scan_recording(recording, patterns, kernels::KernelForm::Word64, 1);
  // Stops the test on a wrong count, because the loop takes its bound from the result and a fourth
  // block would read past the recording's end.
  ASSERT_EQ(slot_stats.size(), 3u);

  kernels::EncodedSignal history = first_history_code();
  for (std::size_t block = 0; block < slot_stats.size(); ++block) {
    const auto first =
        recording.begin() + static_cast<std::ptrdiff_t>(block * kernels::BlockSamples);
    // The encoder is handed a span of writable samples, so it gets a copy and the recording stays
    // const. The span's fixed extent requires exactly one block of samples.
    std::vector<std::uint8_t> samples(first, first + kernels::BlockSamples);
    kernels::EncodedSignal live;
    kernels::encode_block(std::span<std::uint8_t, kernels::BlockSamples>(samples), live);
    kernels::SlotStats expected{};
    const kernels::PatternCodes codes = {patterns.codes[0], patterns.codes[1]};
    kernels::word64::compare_two_patterns(
        {live, history, codes, patterns.agreement_table, expected});
    EXPECT_EQ(slot_stats[block], expected) << "block " << block + 1;
  }
}

TEST(ScanRecording, GivesTheSameForEveryNumberOfJobsAndEveryForm) {
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> recording = noise(5 * kernels::BlockSamples, 8);
  const auto expected = scan_recording(recording, patterns, kernels::KernelForm::Word64, 1);
  // Five blocks divide evenly among neither 2 nor 3 jobs, and 8 jobs outnumber the blocks.
  for (const unsigned jobs : {2u, 3u, 8u}) {
    EXPECT_EQ(scan_recording(recording, patterns, kernels::KernelForm::Word64, jobs), expected)
        << jobs << " jobs";
  }
  // The plain form takes the patterns one at a time.
  EXPECT_EQ(scan_recording(recording, patterns, kernels::KernelForm::Plain, 4), expected);
}

// One sample short of a block is the longest recording without a whole one; the result must be
// empty even with 4 jobs asked for.
TEST(ScanRecording, ARecordingShorterThanABlockGivesNoBlocks) {
  const PreparedPatterns patterns = two_patterns();
  EXPECT_TRUE(
      scan_recording(noise(kernels::BlockSamples - 1, 9), patterns, kernels::KernelForm::Word64, 4)
          .empty());
}

}  // namespace
