#include "block_stream/recording_scan.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "block_stream/recording_stream.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/word64_comparison.h"
#include "scan/scan_files.h"

namespace block_stream {
namespace {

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

std::vector<std::uint8_t> noise(std::size_t count, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(0, 255);
  std::vector<std::uint8_t> samples(count);
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return samples;
}

PreparedPatterns two_patterns() {
  PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  for (std::uint32_t slot = 0; slot < 2; ++slot) {
    std::vector<std::uint8_t> samples = noise(kernels::BlockSamples, 100 + slot);
    kernels::encode_block(std::span<std::uint8_t, kernels::BlockSamples>(samples),
                          patterns.codes[slot]);
  }
  patterns.count = 2;
  return patterns;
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

// Every block is told once, in order, with the statistics of its recording scanned alone, however
// the blocks of several recordings fall into batches and however many threads compare them.
class Collected final : public ScanListener {
 public:
  void recording_started(std::size_t recording, double) override {
    events.push_back({recording, 0, {}});
  }
  void block_compared(std::size_t recording, std::size_t block_number,
                      const kernels::SlotStats& slot_stats, const kernels::EncodedSignal&,
                      const kernels::EncodedSignal&) override {
    events.push_back({recording, block_number, slot_stats});
  }
  void recording_ended(std::size_t recording, const RecordingEnd& end) override {
    events.push_back({recording, SIZE_MAX, {}});
    ends.push_back(end);
  }
  struct Event {
    std::size_t recording;
    std::size_t block;  // 0: started, SIZE_MAX: ended
    kernels::SlotStats slot_stats;
    bool operator==(const Event&) const = default;
  };
  std::vector<Event> events;
  std::vector<RecordingEnd> ends;
};

TEST(ScanRecordings, BatchesAcrossRecordingsGiveEachRecordingsOwnResult) {
  const PreparedPatterns patterns = two_patterns();
  const scan_testing::ScratchDirectory directory;
  const std::size_t lengths[] = {5 * kernels::BlockSamples + 17, kernels::BlockSamples - 1,
                                 3 * kernels::BlockSamples};
  std::vector<RecordingEntry> recordings;
  Collected expected;
  for (std::size_t recording = 0; recording < 3; ++recording) {
    const auto samples = noise(lengths[recording], static_cast<std::uint32_t>(recording + 20));
    recordings.push_back(
        {directory.write(std::to_string(recording) + ".wav", scan_testing::wav_file(samples))});
    expected.recording_started(recording, 0);
    const auto alone = scan_recording(samples, patterns, kernels::KernelForm::Word64, 1);
    for (std::size_t block = 0; block < alone.size(); ++block) {
      expected.block_compared(recording, block + 1, alone[block], {}, {});
    }
    expected.recording_ended(recording, {});
  }
  for (const std::size_t batch_blocks : {1U, 2U, 3U, 512U}) {
    for (const unsigned jobs : {1u, 3u}) {
      StreamSettings settings;
      settings.form = kernels::KernelForm::Word64;
      settings.jobs = jobs;
      settings.batch_blocks = batch_blocks;
      Collected got;
      scan_recordings(recordings, patterns, settings, got);
      EXPECT_EQ(got.events, expected.events) << batch_blocks << " blocks a batch, " << jobs;
      ASSERT_EQ(got.ends.size(), 3u);
      EXPECT_EQ(got.ends[0].samples_left, 17u);
      EXPECT_EQ(got.ends[1].blocks, 0u);
      EXPECT_EQ(got.ends[1].samples_left, kernels::BlockSamples - 1);
    }
  }
}

}  // namespace
}  // namespace block_stream
