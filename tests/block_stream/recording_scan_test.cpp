#include "block_stream/recording_scan.h"

#include <gtest/gtest.h>

#include <vector>

#include "kernels/block_encoding.h"
#include "kernels/word64_comparison.h"
#include "told_blocks.h"

namespace block_stream {
namespace {

using block_stream_testing::noise;
using block_stream_testing::two_patterns;

TEST(FirstHistoryCode, HoldsTheGeneratorsFirstWordsInAscendingOrder) {
  const kernels::EncodedSignal code = first_history_code();
  // 0x0787, 0x83C3, 0xC1E1, 0x60F0, each low byte first.
  const std::uint8_t first_bytes[] = {0x87, 0x07, 0xC3, 0x83, 0xE1, 0xC1, 0xF0, 0x60};
  for (std::size_t byte = 0; byte < std::size(first_bytes); ++byte) {
    EXPECT_EQ(code[byte], first_bytes[byte]) << byte;
  }
  // The generator repeats every 1,785 draws, so the code is not periodic within its 1,152.
  EXPECT_NE(std::vector(code.begin(), code.begin() + 8), std::vector(code.end() - 8, code.end()));
}

TEST(ScanRecording, ComparesEveryWholeBlockAfterTheOneBeforeIt) {
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> recording = noise(3 * kernels::BlockSamples + 100, 7);
  EXPECT_EQ(whole_blocks(recording.size()), 3u);
  const auto slot_stats = scan_recording(recording, patterns, kernels::KernelForm::Word64, 1);
  ASSERT_EQ(slot_stats.size(), 3u);

  kernels::EncodedSignal history = first_history_code();
  for (std::size_t block = 0; block < slot_stats.size(); ++block) {
    const auto first =
        recording.begin() + static_cast<std::ptrdiff_t>(block * kernels::BlockSamples);
    std::vector<std::uint8_t> samples(first, first + kernels::BlockSamples);
    kernels::EncodedSignal live;
    kernels::encode_block(std::span<std::uint8_t, kernels::BlockSamples>(samples), live);
    kernels::SlotStats expected{};
    kernels::word64::compare_two_patterns(
        {live, history, patterns.codes, patterns.agreement_table, expected});
    EXPECT_EQ(slot_stats[block], expected) << "block " << block + 1;
  }
}

TEST(ScanRecording, GivesTheSameForEveryNumberOfJobsAndEveryForm) {
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> recording = noise(5 * kernels::BlockSamples, 8);
  const auto expected = scan_recording(recording, patterns, kernels::KernelForm::Word64, 1);
  for (const unsigned jobs : {2u, 3u, 8u}) {
    EXPECT_EQ(scan_recording(recording, patterns, kernels::KernelForm::Word64, jobs), expected)
        << jobs << " jobs";
  }
  // The plain form takes the patterns one at a time.
  EXPECT_EQ(scan_recording(recording, patterns, kernels::KernelForm::Plain, 4), expected);
}

TEST(ScanRecording, ARecordingShorterThanABlockGivesNoBlocks) {
  const PreparedPatterns patterns = two_patterns();
  EXPECT_TRUE(
      scan_recording(noise(kernels::BlockSamples - 1, 9), patterns, kernels::KernelForm::Word64, 4)
          .empty());
}

}  // namespace
}  // namespace block_stream
