#include "host/audio/demo_programme.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "host/audio/sample_buffer_input.h"
#include "kernels/agreement_table.h"
#include "kernels/coincidence.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/pattern_acceptability.h"
#include "kernels/signal_encoding.h"

namespace {

using kernels::BlockSamples;

// A block's code as the comparison makes it: smoothed, then one rise bit a sample.
kernels::EncodedSignal encode_block(std::span<const std::uint8_t> samples) {
  kernels::PatternSamples block{};
  std::copy_n(samples.begin(), BlockSamples, block.begin());
  kernels::smooth_samples(block, BlockSamples - 2);
  kernels::EncodedSignal code{};
  kernels::encode_signal(block, BlockSamples / 16, code);
  return code;
}

// FNV-1a: a user's patterns recorded from the demo match only while the programme stays the
// same, so a change to it must be deliberate.
std::uint64_t fingerprint(const std::vector<std::uint8_t>& samples) {
  std::uint64_t hash = 14695981039346656037ULL;
  for (const std::uint8_t sample : samples) {
    hash = (hash ^ sample) * 1099511628211ULL;
  }
  return hash;
}

TEST(DemoProgramme, IsAMinuteThatLoopsSampleForSample) {
  const auto programme = host::demo_programme();
  ASSERT_EQ(programme->size(), 60u * 6144);
  EXPECT_EQ(host::demo_programme(), programme);  // made once
  EXPECT_EQ(fingerprint(*programme), 6367084342669876407U);

  host::SampleBufferInput demo(programme, true);
  std::vector<std::uint8_t> first_loop(programme->size());
  std::vector<std::uint8_t> second_loop(programme->size());
  demo.read(std::span(first_loop).first(1000));
  demo.read(std::span(first_loop).subspan(1000));
  demo.read(second_loop);
  EXPECT_EQ(first_loop, *programme);
  EXPECT_EQ(second_loop, *programme);
}

// Loud enough to hear, and even its quiet floor is faint noise rather than a flat line.
TEST(DemoProgramme, IsNeverSilentNorFlat) {
  const std::vector<std::uint8_t>& programme = *host::demo_programme();
  EXPECT_LT(*std::min_element(programme.begin(), programme.end()), 0x20);
  EXPECT_GT(*std::max_element(programme.begin(), programme.end()), 0xE0);
  std::size_t longest_run = 0;
  std::size_t run = 0;
  for (std::size_t i = 1; i < programme.size(); ++i) {
    run = programme[i] == programme[i - 1] ? run + 1 : 0;
    longest_run = std::max(longest_run, run);
  }
  EXPECT_LT(longest_run, 30u);
}

// Whatever 3 seconds a user records from the demo, across the loop's seam too, the program
// accepts it as a pattern, with room to spare.
TEST(DemoProgramme, EveryThreeSecondsIsAnAcceptablePattern) {
  const std::vector<std::uint8_t>& programme = *host::demo_programme();
  const kernels::AgreementTable& table = kernels::built_agreement_table();
  std::uint16_t most_zero_bits = 0;
  std::size_t worst_start = 0;
  for (std::size_t start = 0; start < programme.size(); start += 384) {
    std::vector<std::uint8_t> stretch(BlockSamples);
    for (std::size_t i = 0; i < BlockSamples; ++i) {
      stretch[i] = programme[(start + i) % programme.size()];
    }
    const std::uint16_t zero_bits = kernels::count_zero_bits(encode_block(stretch), table);
    if (zero_bits > most_zero_bits) {
      most_zero_bits = zero_bits;
      worst_start = start;
    }
  }
  // Acceptable is under 13600 zero bits; this leaves a third more rises than the test needs.
  EXPECT_LT(most_zero_bits, 12000) << "at sample " << worst_start;
}

// What the demo is for: a pattern recorded from it is detected, at the default threshold, each
// time the loop comes round to where it was recorded, and in no other part of the programme.
TEST(DemoProgramme, PatternFromItIsDetectedEveryLoopAndOnlyThere) {
  constexpr std::uint16_t DefaultThreshold = 27;
  const std::vector<std::uint8_t>& programme = *host::demo_programme();
  std::vector<std::uint8_t> two_loops = programme;
  two_loops.insert(two_loops.end(), programme.begin(), programme.end());
  const std::size_t blocks = two_loops.size() / BlockSamples;
  const kernels::AgreementTable& table = kernels::built_agreement_table();

  for (const double recorded_at_s : {1.1, 9.5, 17.0, 26.0, 32.0, 38.0, 45.0, 51.0, 55.0}) {
    const auto start = static_cast<std::size_t>(recorded_at_s * 6144);
    kernels::PatternCodes patterns{};
    patterns[0] = encode_block(std::span(programme).subspan(start, BlockSamples));
    kernels::EncodedSignal history{};
    kernels::SlotStats stats{};
    std::vector<std::size_t> detections;
    for (std::size_t block = 0; block < blocks; ++block) {
      kernels::EncodedSignal live =
          encode_block(std::span(two_loops).subspan(block * BlockSamples, BlockSamples));
      kernels::fast::compare_one_pattern({live, history, patterns, table, stats});
      if (block > 0 && kernels::compute_coincidence(stats[0]) >= DefaultThreshold) {
        detections.push_back(block);
      }
    }
    // The comparison slides the pattern over the last two blocks, so a detection's span is
    // 6 s; it must reach the recorded stretch, or the same sound just beside it.
    const std::size_t loop_blocks = programme.size() / BlockSamples;
    std::array<int, 2> per_loop{};
    for (const std::size_t block : detections) {
      const double span_start_s = 3.0 * static_cast<double>(block % loop_blocks) - 3;
      EXPECT_TRUE(span_start_s + 6 > recorded_at_s - 3 && span_start_s < recorded_at_s + 6)
          << "recorded at " << recorded_at_s << " s, detected in block " << block;
      ++per_loop.at(block / loop_blocks);
    }
    EXPECT_GE(per_loop[0], 1) << "recorded at " << recorded_at_s << " s";
    EXPECT_GE(per_loop[1], 1) << "recorded at " << recorded_at_s << " s";
  }
}

}  // namespace
