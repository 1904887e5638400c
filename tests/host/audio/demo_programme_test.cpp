#include "host/audio/demo_programme.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "host/audio/sample_buffer_input.h"
#include "kernels/agreement_table.h"
#include "kernels/kernel_types.h"
#include "kernels/pattern_acceptability.h"
#include "kernels/signal_encoding.h"

namespace {

using kernels::BlockSamples;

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
    kernels::PatternSamples block{};
    for (std::size_t i = 0; i < BlockSamples; ++i) {
      block[i] = programme[(start + i) % programme.size()];
    }
    kernels::smooth_samples(block, BlockSamples - 2);
    kernels::EncodedSignal code{};
    kernels::encode_signal(block, BlockSamples / 16, code);
    const std::uint16_t zero_bits = kernels::count_zero_bits(code, table);
    if (zero_bits > most_zero_bits) {
      most_zero_bits = zero_bits;
      worst_start = start;
    }
  }
  // Acceptable is under 13600 zero bits; this leaves a third more rises than the test needs.
  EXPECT_LT(most_zero_bits, 12000) << "at sample " << worst_start;
}

}  // namespace
