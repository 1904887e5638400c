#include "scan/occurrence_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>
#include <vector>

#include "compared_recording.h"
#include "kernels/agreement_table.h"
#include "kernels/alignment_agreement.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "placed_patterns.h"
#include "support/json_lines.h"
#include "support/test_recordings.h"

namespace scan {
namespace {

using Samples = std::vector<std::uint8_t>;
using testing_support::noise;

// The block is copied out first because encode_block changes the samples it is given. `samples`
// must hold a whole block from `first` on.
kernels::EncodedSignal encoded(const Samples& samples, std::size_t first) {
  kernels::PatternSamples block;
  std::copy_n(samples.begin() + static_cast<std::ptrdiff_t>(first), block.size(), block.begin());
  kernels::EncodedSignal code;
  kernels::encode_block(block, code);
  return code;
}

// Two blocks' worth of quiet noise with the pattern from `offset`: the history and live codes of
// one comparison, and its statistics.
struct Compared {
  kernels::EncodedSignal history;
  kernels::EncodedSignal live;
  kernels::SlotStats slot_stats{};

  // As block `number` of the source.
  block_stream::ComparedBlock block(std::size_t number, std::size_t source = 0) const {
    return {source,     number,   static_cast<std::int64_t>((number - 1) * kernels::BlockSamples),
            slot_stats, &history, &live};
  }
};

// `offset` can be at most BlockSamples, or the pattern would run past the end of the two-block
// stream. The statistics come from the agreement counts of the same two codes, so they match what
// the events find when they look for the best alignment. Only slot 0 is filled.
Compared compared_with_pattern_at(const Samples& pattern, const kernels::EncodedSignal& code,
                                  std::size_t offset, std::uint32_t seed) {
  Samples stream = noise(2 * kernels::BlockSamples, seed, 126, 130);
  std::copy(pattern.begin(), pattern.end(), stream.begin() + static_cast<std::ptrdiff_t>(offset));
  Compared result{encoded(stream, 0), encoded(stream, kernels::BlockSamples)};
  const std::vector<std::uint16_t> counts =
      kernels::agreement_counts(result.history, result.live, code);
  result.slot_stats[0] = {std::accumulate(counts.begin(), counts.end(), 0u),
                          *std::min_element(counts.begin(), counts.end()),
                          *std::max_element(counts.begin(), counts.end())};
  return result;
}

// One pattern of loud noise in `count` slots: a block shows each copy the same, and only their
// thresholds tell them apart.
block_stream::PreparedPatterns noise_patterns(const Samples& pattern, std::size_t count = 1) {
  kernels::AgreementTable agreement_table{};
  kernels::build_agreement_table(agreement_table);
  return block_stream::prepare_patterns(
      agreement_table, std::vector<kernels::EncodedSignal>(count, encoded(pattern, 0)));
}

Compared with_both_slots(Compared compared) {
  compared.slot_stats[1] = compared.slot_stats[0];
  return compared;
}

// One pattern and three blocks that see it: at the end of the block's history, 2 samples
// before the live block starts; 2 samples into the live block (4 samples from the first: one
// occurrence, when they are neighbours); and 700 samples into it.
struct Sightings {
  Samples pattern = noise(kernels::BlockSamples, 5);
  block_stream::PreparedPatterns patterns = noise_patterns(pattern);
  Compared at_history_end = compared_with_pattern_at(pattern, patterns.codes[0], 18'430, 1);
  Compared at_live_start = compared_with_pattern_at(pattern, patterns.codes[0], 2, 2);
  Compared well_in = compared_with_pattern_at(pattern, patterns.codes[0], 700, 3);
};

// The events written while `tell` tells the listener of the sources, parsed.
template <class Tell>
std::vector<nlohmann::json> events_of(const block_stream::PreparedPatterns& patterns,
                                      const std::vector<unsigned>& thresholds, bool every_block,
                                      std::vector<std::string> files, const Tell& tell) {
  std::ostringstream out;
  // Pattern p is named "pattern p", from 1.
  std::vector<std::string> names;
  for (std::size_t pattern = 1; pattern <= patterns.count(); ++pattern) {
    names.push_back("pattern " + std::to_string(pattern));
  }
  OccurrenceEvents events(out, patterns, names, thresholds, every_block, std::move(files));
  tell(events);
  return testing_support::json_lines(out.str());
}

// A block is a detection of a pattern from that pattern's threshold on: at the block's
// coincidence, not only above it, and each pattern by its own threshold.
TEST(OccurrenceEvents, ABlockIsADetectionOfEachPatternFromItsOwnThresholdOn) {
  const Samples pattern = noise(kernels::BlockSamples, 5);
  const block_stream::PreparedPatterns patterns = noise_patterns(pattern, 2);
  const Compared block =
      with_both_slots(compared_with_pattern_at(pattern, patterns.codes[0], 700, 3));
  const unsigned coincidence = kernels::compute_coincidence(block.slot_stats[0]);
  ASSERT_GT(coincidence, 1u);
  struct Case {
    const char* name;
    std::vector<unsigned> thresholds;
    std::vector<std::size_t> patterns_detected;
  };
  const Case cases[] = {
      {"both below", {coincidence - 1, coincidence - 1, 0}, {1, 2}},
      {"both at it", {coincidence, coincidence, 0}, {1, 2}},
      {"both above", {coincidence + 1, coincidence + 1, 0}, {}},
      {"the first above, the second at it", {coincidence + 1, coincidence, 0}, {2}},
      {"the first at it, the second above", {coincidence, coincidence + 1, 0}, {1}},
  };
  for (const Case& c : cases) {
    for (const bool every_block : {false, true}) {
      const auto events = events_of(patterns, c.thresholds, every_block, {"r.wav"}, [&](auto& e) {
        e.source_started({.source = 0});
        e.block_compared(block.block(3));
        e.source_ended({.source = 0});
      });
      std::vector<std::size_t> detected;
      for (const nlohmann::json& event : events) {
        detected.push_back(event.at("pattern"));
        // Three patterns or fewer are told by number alone, as they always were.
        EXPECT_FALSE(event.contains("pattern_name")) << c.name;
        EXPECT_EQ(event.at("coincidence"), coincidence) << c.name;
        EXPECT_EQ(event.at("block"), 3) << c.name;
      }
      EXPECT_EQ(detected, c.patterns_detected) << c.name << (every_block ? ", every block" : "");
    }
  }
}

// Block 12 sees the pattern start 2 samples before its history block ends, block 13 two
// samples after: 4 samples apart, one occurrence. Block 15 is another. The threshold is the
// lowest coincidence of the three, so that each of them counts only at its threshold.
TEST(OccurrenceEvents, NeighbouringBlocksAtOneStartAreOneEvent) {
  const Sightings seen;
  const Compared& twelve = seen.at_history_end;
  const Compared& thirteen = seen.at_live_start;
  const Compared& fifteen = seen.well_in;
  const unsigned lowest = std::min({kernels::compute_coincidence(twelve.slot_stats[0]),
                                    kernels::compute_coincidence(thirteen.slot_stats[0]),
                                    kernels::compute_coincidence(fifteen.slot_stats[0])});
  for (const bool every_block : {false, true}) {
    const auto events =
        events_of(seen.patterns, {lowest, 0, 0}, every_block, {"r.wav"}, [&](auto& e) {
          e.source_started({.source = 0});
          e.block_compared(twelve.block(12));
          e.block_compared(thirteen.block(13));
          e.block_compared(fifteen.block(15));
          e.source_ended({.source = 0});
        });
    if (every_block) {
      ASSERT_EQ(events.size(), 3u);
      EXPECT_EQ(events[1].at("block"), 13);
      continue;
    }
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].at("first_block"), 12);
    EXPECT_EQ(events[0].at("last_block"), 13);
    EXPECT_EQ(events[1].at("block"), 15);
    EXPECT_EQ(events[1].at("first_block"), 15);
    EXPECT_EQ(events[1].at("last_block"), 15);
    EXPECT_EQ(events[1].at("start_sample"), 13 * kernels::BlockSamples + 700);
  }
}

// In a run over several files, each event names the file its block came from, and an
// occurrence at the end of one file and one at the start of the next stay two.
TEST(OccurrenceEvents, EachEventNamesItsOwnFile) {
  const Sightings seen;
  const std::vector<std::string> files = {"first.wav", "second.wav", "third \"take\".wav"};
  const auto events = events_of(seen.patterns, {0, 0, 0}, false, files, [&](auto& e) {
    e.source_started({.source = 0});
    e.block_compared(seen.at_history_end.block(1, 0));
    e.source_ended({.source = 0});
    e.source_started({.source = 1});
    e.source_ended({.source = 1});
    e.source_started({.source = 2});
    e.block_compared(seen.at_live_start.block(1, 2));
    e.block_compared(seen.well_in.block(3, 2));
    e.source_ended({.source = 2});
  });
  ASSERT_EQ(events.size(), 3u);
  const std::pair<std::string, int> expected[] = {
      {"first.wav", 1}, {"third \"take\".wav", 1}, {"third \"take\".wav", 3}};
  for (std::size_t at = 0; at < events.size(); ++at) {
    EXPECT_EQ(events[at].at("file"), expected[at].first) << at;
    EXPECT_EQ(events[at].at("block"), expected[at].second) << at;
  }
}

// A self-similar pattern or noise, once, twice 4 s apart or looped: one event per occurrence,
// at its own sample, also where the blocks beside it detect it at other starts.
TEST(OccurrenceEvents, EachOccurrenceIsOneEventAtItsSample) {
  for (const block_stream_testing::PlacementCase& placement :
       block_stream_testing::placement_cases()) {
    const block_stream_testing::Bytes pattern = block_stream_testing::pattern_of(placement);
    const block_stream::PreparedPatterns patterns = block_stream_testing::prepared_pattern(pattern);
    std::ostringstream out;
    OccurrenceEvents events(out, patterns, {"noise"}, {placement.threshold}, false, {"r.wav"});
    events.source_started({.source = 0});
    block_stream_testing::compare_recording(
        patterns,
        block_stream_testing::recording_with(pattern, block_stream_testing::PlacementBlocks,
                                             placement.offsets),
        [&](const block_stream::ComparedBlock& block,
            const std::vector<const kernels::EncodedSignal*>& /*codes*/) {
          events.block_compared(block);
        });
    events.source_ended({.source = 0});
    std::vector<std::int64_t> starts;
    for (const nlohmann::json& event : testing_support::json_lines(out.str())) {
      starts.push_back(event.at("start_sample").get<std::int64_t>());
    }
    EXPECT_EQ(starts, placement.offsets)
        << placement.name << (placement.self_similar ? ", steady tones" : ", noise")
        << ", threshold " << placement.threshold << "\n"
        << out.str();
  }
}

}  // namespace
}  // namespace scan
