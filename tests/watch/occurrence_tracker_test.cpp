#include "watch/occurrence_tracker.h"

#include <gtest/gtest.h>

#include "compared_recording.h"
#include "watch_sounds.h"

namespace {

using watch_testing::Block;
using watch_testing::Bytes;

struct Told {
  std::vector<watch::Occurrence> occurrences;
  std::vector<watch::Repeats> repeats;
};

// The recording compared with `pattern` block by block as a source is, each block handed to the
// tracker, the history reset before the blocks named (from 0).
Told track(const Bytes& pattern, const Bytes& recording, watch::TrackerSettings settings,
           bool flush_at_end = true, const std::vector<std::int64_t>& resets_before = {}) {
  Told told;
  watch::OccurrenceTracker tracker(
      std::move(settings),
      [&](const watch::Occurrence& occurrence) { told.occurrences.push_back(occurrence); },
      [&](const watch::Repeats& repeats) { told.repeats.push_back(repeats); });
  block_stream_testing::compare_recording(
      block_stream_testing::prepared_pattern(pattern), recording,
      [&](const block_stream::ComparedBlock& block,
          const std::vector<const kernels::EncodedSignal*>& codes) {
        tracker.block_compared(block, codes);
      },
      resets_before);
  if (flush_at_end) {
    tracker.flush();
  }
  return told;
}

std::vector<std::int64_t> starts(const Told& told) {
  std::vector<std::int64_t> found;
  for (const watch::Occurrence& occurrence : told.occurrences) {
    found.push_back(occurrence.start_sample);
  }
  return found;
}

// A self-similar pattern or noise, once, twice 4 s apart or looped: each occurrence told once,
// at its own sample, also where the blocks beside it detect it at other starts.
TEST(OccurrenceTrackerTest, EachOccurrenceIsToldOnceAtItsSample) {
  for (const block_stream_testing::PlacementCase& placement :
       block_stream_testing::placement_cases()) {
    const Bytes pattern = block_stream_testing::pattern_of(placement);
    const Told told = track(pattern,
                            watch_testing::recording_with(
                                pattern, block_stream_testing::PlacementBlocks, placement.offsets),
                            {{placement.threshold}});
    const std::string name = std::string(placement.name) +
                             (placement.self_similar ? ", steady tones" : ", noise") +
                             ", threshold " + std::to_string(placement.threshold);
    EXPECT_EQ(starts(told), placement.offsets) << name;
    EXPECT_TRUE(told.repeats.empty()) << name;
    for (const watch::Occurrence& occurrence : told.occurrences) {
      EXPECT_GE(occurrence.coincidence, 50u) << name;
    }
  }
}

// The timing promise: an occurrence is told once the block after its last detecting block has
// been compared, and not before; also when that block follows a gap (its history reset).
TEST(OccurrenceTrackerTest, AnOccurrenceIsToldOnceTheBlockAfterItIsCompared) {
  const Bytes pattern = watch_testing::loud_noise(7);
  // In blocks 5 and 6; block 6 sees it, block 7 does not see it again.
  const Bytes recording = watch_testing::recording_with(pattern, 7, {4 * Block + 5'000});
  const Bytes shorter(recording.begin(), recording.begin() + 6 * Block);
  struct Case {
    const char* name;
    const Bytes& recording;
    bool flush_at_end;
    std::vector<std::int64_t> resets_before;
    std::size_t told;
  };
  const Case cases[] = {
      {"block 7 compared", recording, false, {}, 1},
      {"block 7 compared after a gap", recording, false, {6}, 1},
      {"block 6 the last compared", shorter, false, {}, 0},
      {"flushed at the end", shorter, true, {}, 1},
  };
  for (const Case& test_case : cases) {
    EXPECT_EQ(
        track(pattern, test_case.recording, {{27}}, test_case.flush_at_end, test_case.resets_before)
            .occurrences.size(),
        test_case.told)
        << test_case.name;
  }
}

TEST(OccurrenceTrackerTest, EveryBlockTellsEachDetectingBlock) {
  const Bytes pattern = watch_testing::loud_noise(7);
  // Half of the pattern in each of two blocks: at threshold 0 every block detects.
  watch::TrackerSettings settings{{0}};
  settings.every_block = true;
  const Told told =
      track(pattern, watch_testing::recording_with(pattern, 6, {2 * Block + 9'000}), settings);
  EXPECT_EQ(told.occurrences.size(), 6u);
}

TEST(OccurrenceTrackerTest, AHoldOffFoldsRepeatsIntoTheFirstAndTellsTheirCount) {
  const Bytes pattern = watch_testing::loud_noise(7);
  watch::TrackerSettings settings{{27}};
  settings.hold_off_samples = 20 * 6144;
  const std::vector<std::int64_t> offsets = {2 * Block + 10, 5 * Block + 20, 8 * Block + 30,
                                             20 * Block + 40};
  const Told told = track(pattern, watch_testing::recording_with(pattern, 24, offsets), settings);
  ASSERT_EQ(starts(told), (std::vector<std::int64_t>{offsets[0], offsets[3]}));
  ASSERT_EQ(told.repeats.size(), 1u);
  EXPECT_EQ(told.repeats[0].count, 3u);
  EXPECT_EQ(told.repeats[0].first_start_sample, offsets[0]);
  EXPECT_EQ(told.repeats[0].last_start_sample, offsets[2]);
}

}  // namespace
