#include "scan/occurrence_events.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>
#include <sstream>
#include <vector>

#include "compared_recording.h"
#include "kernels/agreement_table.h"
#include "kernels/alignment_agreement.h"
#include "kernels/block_encoding.h"
#include "placed_patterns.h"

namespace scan {
namespace {

using Samples = std::vector<std::uint8_t>;

Samples noise(std::size_t count, std::uint32_t seed, int low, int high) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> sample(low, high);
  Samples samples(count);
  for (std::uint8_t& value : samples) {
    value = static_cast<std::uint8_t>(sample(generator));
  }
  return samples;
}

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

  // As block `number` of the recording.
  block_stream::ComparedBlock block(std::size_t number) const {
    return {0,           number,   static_cast<std::int64_t>((number - 1) * kernels::BlockSamples),
            &slot_stats, &history, &live};
  }
};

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

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    lines.push_back(line);
  }
  return lines;
}

// Block 12 sees the pattern start 2 samples before its history block ends, block 13 two
// samples after: 4 samples apart, one occurrence. Block 15 is another.
TEST(OccurrenceEvents, NeighbouringBlocksAtOneStartAreOneEvent) {
  block_stream::PreparedPatterns patterns;
  kernels::build_agreement_table(patterns.agreement_table);
  const Samples pattern = noise(kernels::BlockSamples, 5, 0, 255);
  patterns.codes[0] = encoded(pattern, 0);
  patterns.count = 1;
  const Compared twelve = compared_with_pattern_at(pattern, patterns.codes[0], 18'430, 1);
  const Compared thirteen = compared_with_pattern_at(pattern, patterns.codes[0], 2, 2);
  const Compared fifteen = compared_with_pattern_at(pattern, patterns.codes[0], 700, 3);
  for (const bool every_block : {false, true}) {
    std::ostringstream out;
    OccurrenceEvents events(out, patterns, {0, 0, 0}, every_block, {"r.wav"});
    events.source_started({.source = 0});
    events.block_compared(twelve.block(12));
    events.block_compared(thirteen.block(13));
    events.block_compared(fifteen.block(15));
    events.source_ended({.source = 0});
    const std::vector<std::string> lines = lines_of(out.str());
    if (every_block) {
      ASSERT_EQ(lines.size(), 3u) << out.str();
      continue;
    }
    ASSERT_EQ(lines.size(), 2u) << out.str();
    EXPECT_NE(lines[0].find("\"first_block\":12,\"last_block\":13,"), std::string::npos)
        << lines[0];
    EXPECT_NE(lines[1].find("\"block\":15,\"first_block\":15,\"last_block\":15,\"start_sample\":" +
                            std::to_string(13 * kernels::BlockSamples + 700) + ","),
              std::string::npos)
        << lines[1];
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
    OccurrenceEvents events(out, patterns, {placement.threshold}, false, {"r.wav"});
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
    for (const std::string& line : lines_of(out.str())) {
      const std::size_t at = line.find("\"start_sample\":") + 15;
      starts.push_back(std::stoll(line.substr(at)));
    }
    EXPECT_EQ(starts, placement.offsets)
        << placement.name << (placement.self_similar ? ", steady tones" : ", noise")
        << ", threshold " << placement.threshold << "\n"
        << out.str();
  }
}

}  // namespace
}  // namespace scan
