#include "watch/occurrence_tracker.h"

#include <gtest/gtest.h>

#include "block_stream/block_comparer.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "watch_sounds.h"

namespace {

using watch_testing::Block;
using watch_testing::Bytes;

struct Told {
  std::vector<watch::Occurrence> occurrences;
  std::vector<watch::Repeats> repeats;
};

// The recording compared block by block as a source is, each block handed to the tracker.
Told track(const Bytes& recording, watch::TrackerSettings settings, bool flush_at_end = true) {
  const Bytes pattern = watch_testing::loud_noise(7);
  block_stream::PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  kernels::PatternSamples samples;
  std::copy(pattern.begin(), pattern.end(), samples.begin());
  kernels::encode_block(samples, patterns.codes[0]);
  patterns.count = 1;
  block_stream::BlockComparer comparer(0, kernels::KernelForm::Fast, patterns);
  Told told;
  watch::OccurrenceTracker tracker(
      std::move(settings),
      [&](const watch::Occurrence& occurrence) { told.occurrences.push_back(occurrence); },
      [&](const watch::Repeats& repeats) { told.repeats.push_back(repeats); });
  const std::vector<const kernels::EncodedSignal*> codes = {&patterns.codes[0]};
  for (std::int64_t first = 0; first + Block <= static_cast<std::int64_t>(recording.size());
       first += Block) {
    const std::span<const std::uint8_t, kernels::BlockSamples> block(recording.data() + first,
                                                                     kernels::BlockSamples);
    tracker.block_compared(comparer.compare(block, first), codes);
  }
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

TEST(OccurrenceTrackerTest, EachOccurrenceIsToldOnceAtItsSample) {
  const Bytes pattern = watch_testing::loud_noise(7);
  struct Case {
    const char* name;
    std::vector<std::int64_t> offsets;
  };
  const Case cases[] = {
      {"once", {4 * Block + 5'000}},
      {"at a block's first sample", {4 * Block}},
      {"twice, 4 s apart", {4 * Block + 100, 4 * Block + 100 + 4 * 6144}},
      // Back to back: each repetition is an occurrence of its own, a block apart.
      {"looped", {3 * Block + 10, 4 * Block + 10, 5 * Block + 10, 6 * Block + 10}},
  };
  for (const Case& c : cases) {
    const Told told = track(watch_testing::recording_with(pattern, 12, c.offsets), {{27}});
    EXPECT_EQ(starts(told), c.offsets) << c.name;
    EXPECT_TRUE(told.repeats.empty()) << c.name;
    for (const watch::Occurrence& occurrence : told.occurrences) {
      EXPECT_GE(occurrence.coincidence, 50u) << c.name;
    }
  }
}

TEST(OccurrenceTrackerTest, AnOccurrenceIsToldOnceTheBlockAfterItIsCompared) {
  const Bytes pattern = watch_testing::loud_noise(7);
  // In blocks 5 and 6; block 6 sees it, block 7 does not see it again.
  const Bytes recording = watch_testing::recording_with(pattern, 7, {4 * Block + 5'000});
  EXPECT_EQ(track(recording, {{27}}, false).occurrences.size(), 1u);
  const Bytes shorter(recording.begin(), recording.begin() + 6 * Block);
  EXPECT_TRUE(track(shorter, {{27}}, false).occurrences.empty()) << "told before it was complete";
  EXPECT_EQ(track(shorter, {{27}}, true).occurrences.size(), 1u) << "flushed at the end";
}

TEST(OccurrenceTrackerTest, EveryBlockTellsEachDetectingBlock) {
  const Bytes pattern = watch_testing::loud_noise(7);
  // Half of the pattern in each of two blocks: at threshold 0 every block detects.
  watch::TrackerSettings settings{{0}};
  settings.every_block = true;
  const Told told = track(watch_testing::recording_with(pattern, 6, {2 * Block + 9'000}), settings);
  EXPECT_EQ(told.occurrences.size(), 6u);
}

TEST(OccurrenceTrackerTest, AHoldOffFoldsRepeatsIntoTheFirstAndTellsTheirCount) {
  const Bytes pattern = watch_testing::loud_noise(7);
  watch::TrackerSettings settings{{27}};
  settings.hold_off_samples = 20 * 6144;
  const std::vector<std::int64_t> offsets = {2 * Block + 10, 5 * Block + 20, 8 * Block + 30,
                                             20 * Block + 40};
  const Told told = track(watch_testing::recording_with(pattern, 24, offsets), settings);
  ASSERT_EQ(starts(told), (std::vector<std::int64_t>{offsets[0], offsets[3]}));
  ASSERT_EQ(told.repeats.size(), 1u);
  EXPECT_EQ(told.repeats[0].count, 3u);
  EXPECT_EQ(told.repeats[0].first_start_sample, offsets[0]);
  EXPECT_EQ(told.repeats[0].last_start_sample, offsets[2]);
}

}  // namespace
