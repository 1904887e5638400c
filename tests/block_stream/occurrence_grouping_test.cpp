#include "block_stream/occurrence_grouping.h"

#include <gtest/gtest.h>

#include "compared_recording.h"
#include "placed_patterns.h"

namespace {

using block_stream::Occurrence;
using block_stream_testing::Block;
using block_stream_testing::Bytes;
using block_stream_testing::PlacementCase;

struct Grouped {
  std::vector<Occurrence> told;
  std::vector<std::size_t> told_after_block;  // how many blocks had been compared
};

Grouped group(const Bytes& pattern, const Bytes& recording, unsigned threshold, bool every_block,
              bool flush_at_end, const std::vector<std::int64_t>& resets_before = {}) {
  Grouped grouped;
  std::size_t compared = 0;
  block_stream::OccurrenceGrouping grouping({threshold}, every_block,
                                            [&](const Occurrence& occurrence) {
                                              grouped.told.push_back(occurrence);
                                              grouped.told_after_block.push_back(compared);
                                            });
  block_stream_testing::compare_recording(
      block_stream_testing::prepared_pattern(pattern), recording,
      [&](const block_stream::ComparedBlock& block,
          const std::vector<const kernels::EncodedSignal*>& codes) {
        ++compared;
        grouping.block_compared(block, codes);
      },
      resets_before);
  if (flush_at_end) {
    grouping.flush();
  }
  return grouped;
}

std::string described(const PlacementCase& placement) {
  return std::string(placement.name) + (placement.self_similar ? ", steady tones" : ", noise") +
         ", threshold " + std::to_string(placement.threshold);
}

// Each occurrence is one event at its own sample, seen by its best block, however many blocks
// beside it detect it too at other starts; a second occurrence whose 3 s lie clear of the first
// is one of its own.
TEST(OccurrenceGrouping, EachOccurrenceIsOneEventAtItsSample) {
  for (const PlacementCase& placement : block_stream_testing::placement_cases()) {
    const Bytes pattern = block_stream_testing::pattern_of(placement);
    const Grouped grouped =
        group(pattern,
              block_stream_testing::recording_with(pattern, block_stream_testing::PlacementBlocks,
                                                   placement.offsets),
              placement.threshold, false, true);
    std::vector<std::int64_t> starts;
    for (const Occurrence& occurrence : grouped.told) {
      starts.push_back(occurrence.start_sample);
      EXPECT_GE(occurrence.coincidence, 50u) << described(placement);
      EXPECT_LE(occurrence.first_block, occurrence.block_number) << described(placement);
      EXPECT_LE(occurrence.block_number, occurrence.last_block) << described(placement);
    }
    EXPECT_EQ(starts, placement.offsets) << described(placement);
  }
}

// A block beside an occurrence of the steady tones detects it at another start: its own event
// with every block, none of its own otherwise.
TEST(OccurrenceGrouping, EveryBlockTellsEachDetectingBlock) {
  const Bytes pattern = block_stream_testing::steady_tones();
  const Bytes recording = block_stream_testing::recording_with(pattern, 8, {4 * Block + 5'000});
  const Grouped each = group(pattern, recording, 8, true, true);
  ASSERT_GE(each.told.size(), 2u);
  for (const Occurrence& occurrence : each.told) {
    EXPECT_EQ(occurrence.first_block, occurrence.last_block);
  }
  EXPECT_EQ(group(pattern, recording, 8, false, true).told.size(), 1u);
}

// An occurrence is told as soon as the block after its last detecting block has been compared,
// and not before: also when that block follows a history reset and is numbered 1 again.
TEST(OccurrenceGrouping, AnOccurrenceIsToldOnceTheBlockAfterItIsCompared) {
  const Bytes pattern = block_stream_testing::loud_noise(7);
  // In blocks 4 and 5 (from 0); block 5 sees it, block 6 does not see it again.
  const Bytes recording = block_stream_testing::recording_with(pattern, 8, {4 * Block + 5'000});
  const Bytes shorter(recording.begin(), recording.begin() + 6 * Block);
  struct Case {
    const char* name;
    const Bytes& recording;
    bool flush_at_end;
    std::vector<std::int64_t> resets_before;
    std::vector<std::size_t> told_after_block;
  };
  const Case cases[] = {
      {"the block after it compared", recording, false, {}, {7}},
      {"a reset before the block after it", recording, false, {6}, {7}},
      {"a reset before the one after that", recording, false, {7}, {7}},
      {"the recording ends with its block", shorter, false, {}, {}},
      {"the recording ends with its block, flushed", shorter, true, {}, {6}},
  };
  for (const Case& test_case : cases) {
    const Grouped grouped = group(pattern, test_case.recording, 27, false, test_case.flush_at_end,
                                  test_case.resets_before);
    EXPECT_EQ(grouped.told_after_block, test_case.told_after_block) << test_case.name;
  }
}

}  // namespace
