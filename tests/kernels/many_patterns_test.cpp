#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numbers>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "comparison_stats_printing.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/fast_comparison.h"
#include "kernels/kernel_types.h"
#include "kernels/packed_correlation.h"
#include "kernels/spectral_correlation.h"
#include "kernels/word64_comparison.h"

namespace kernels {

namespace {

using spectral::BlockCodes;
using spectral::PackedPatterns;

// A record no kernel can produce, to see which records a call wrote.
constexpr ComparisonStats Untouched{0xDEADBEEF, 0x1234, 0x4321};

// The most patterns a case compares at once.
constexpr std::size_t PoolPatterns = 33;

// A source's consecutive block codes and patterns to compare them with.
struct Pool {
  std::string name;
  std::vector<EncodedSignal> codes;  // block b has codes[b + 1] live and codes[b] as history
  std::vector<EncodedSignal> patterns;

  std::vector<BlockCodes> blocks() const {
    std::vector<BlockCodes> blocks;
    for (std::size_t block = 0; block + 1 < codes.size(); ++block) {
      blocks.push_back({codes[block + 1], codes[block]});
    }
    return blocks;
  }
};

EncodedSignal random_code(std::mt19937_64& generator) {
  EncodedSignal code;
  for (std::uint8_t& byte : code) {
    byte = static_cast<std::uint8_t>(generator());
  }
  return code;
}

Pool random_pool(std::size_t blocks) {
  std::mt19937_64 generator(41);
  Pool pool{"random", {}, {}};
  for (std::size_t block = 0; block <= blocks; ++block) {
    pool.codes.push_back(random_code(generator));
  }
  for (std::size_t pattern = 0; pattern < PoolPatterns; ++pattern) {
    pool.patterns.push_back(random_code(generator));
  }
  return pool;
}

// Tones gliding and fading over noise, encoded as the program encodes what it captures; the
// patterns are other stretches of the same sound, among them the live block itself and a window
// across the history and the live block, which the stream holds exactly.
Pool sound_pool() {
  constexpr std::size_t Blocks = 3;
  std::mt19937 generator(43);
  std::normal_distribution<double> noise(0.0, 6.0);
  std::vector<std::uint8_t> sound((Blocks + 2) * BlockSamples);
  for (std::size_t sample = 0; sample < sound.size(); ++sample) {
    const double time_s = static_cast<double>(sample) / SampleRateHz;
    const double tone = 50 * std::sin(2 * std::numbers::pi * (440 + 20 * time_s) * time_s) *
                            (0.6 + 0.4 * std::sin(time_s)) +
                        25 * std::sin(2 * std::numbers::pi * 97 * time_s);
    sound[sample] =
        static_cast<std::uint8_t>(std::clamp(128 + tone + noise(generator), 0.0, 255.0));
  }
  const auto encoded = [&sound](std::size_t first_sample) {
    PatternSamples samples;
    std::copy_n(sound.begin() + static_cast<std::ptrdiff_t>(first_sample), BlockSamples,
                samples.begin());
    EncodedSignal code;
    encode_block(samples, code);
    return code;
  };
  Pool pool{"sound", {}, {}};
  for (std::size_t block = 0; block <= Blocks; ++block) {
    pool.codes.push_back(encoded(block * BlockSamples));
  }
  pool.patterns.push_back(pool.codes[1]);
  // The window of alignment 9,000: the history's last 9,432 bits followed by the live code's
  // first 9,000, so in memory the live code's top bytes below the history's bottom bytes.
  constexpr std::size_t LiveBytes = 9000 / 8;
  const EncodedSignal& live = pool.codes[1];
  const EncodedSignal& history = pool.codes[0];
  EncodedSignal window;
  std::copy(live.end() - LiveBytes, live.end(), window.begin());
  std::copy(history.begin(), history.end() - LiveBytes, window.begin() + LiveBytes);
  pool.patterns.push_back(window);
  for (std::size_t pattern = pool.patterns.size(); pattern < PoolPatterns; ++pattern) {
    pool.patterns.push_back(encoded(pattern * 1'723 % (sound.size() - BlockSamples)));
  }
  return pool;
}

// Codes whose spectra are far from those of noise, where single-precision rounding is least
// like noise: runs and periodic bits, everything risen or nothing.
Pool regular_pool() {
  const auto filled = [](std::uint8_t byte) {
    EncodedSignal code;
    code.fill(byte);
    return code;
  };
  Pool pool{"regular", {filled(0x55), filled(0x33), filled(0xFF)}, {}};
  for (std::size_t pattern = 0; pattern < PoolPatterns; ++pattern) {
    pool.patterns.push_back(filled(static_cast<std::uint8_t>(pattern * 37 + 1)));
  }
  pool.patterns[0] = filled(0x00);
  pool.patterns[1] = filled(0xFF);
  return pool;
}

PackedPatterns prepared(const std::vector<EncodedSignal>& codes, std::size_t count,
                        spectral::BlockOrder order = spectral::BlockOrder::Any) {
  return PackedPatterns({codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(count)}, order);
}

PackedPatterns prepared(const std::vector<EncodedSignal>& codes) {
  return prepared(codes, codes.size());
}

// The 64-bit form, one pattern at a time: the exact statistics, block by block.
std::vector<ComparisonStats> exact_stats(std::span<const BlockCodes> blocks, const Pool& pool,
                                         std::size_t pattern_count) {
  std::vector<ComparisonStats> stats;
  for (const BlockCodes& block : blocks) {
    for (std::size_t pattern = 0; pattern < pattern_count; ++pattern) {
      EncodedSignal live = block.live_code;
      EncodedSignal history = block.history_code;
      PatternCodes codes{};
      codes[0] = pool.patterns[pattern];
      SlotStats slot_stats{};
      word64::compare_one_pattern({live, history, codes, built_agreement_table(), slot_stats});
      stats.push_back(slot_stats[0]);
    }
  }
  return stats;
}

std::vector<ComparisonStats> exact_stats(const Pool& pool, std::size_t pattern_count) {
  return exact_stats(pool.blocks(), pool, pattern_count);
}

constexpr spectral::BlockOrder BlockOrders[] = {spectral::BlockOrder::Any,
                                                spectral::BlockOrder::Consecutive};

const char* order_name(spectral::BlockOrder order) {
  return order == spectral::BlockOrder::Any ? "any order" : "consecutive";
}

// The records of the first block's first `count` patterns.
std::vector<ComparisonStats> first_block(const std::vector<ComparisonStats>& stats,
                                         std::size_t count) {
  return {stats.begin(), stats.begin() + static_cast<std::ptrdiff_t>(count)};
}

TEST(ManyPatterns, EveryCountOfPatternsGivesTheExactStatistics) {
  for (const Pool& pool : {random_pool(1), sound_pool(), regular_pool()}) {
    const std::vector<ComparisonStats> expected = exact_stats(pool, PoolPatterns);
    const BlockCodes block = pool.blocks()[0];
    for (const std::size_t count : {1u, 2u, 3u, 4u, 5u, 10u, 33u}) {
      std::vector<ComparisonStats> stats(count, Untouched);
      fast::compare_patterns(block.live_code, block.history_code, prepared(pool.patterns, count),
                             built_agreement_table(), stats);
      EXPECT_EQ(stats, first_block(expected, count)) << pool.name << ", " << count << " patterns";
    }
  }
}

// Alone in single precision and in the first fields of a packed group, where a count of a whole
// block fills its field.
TEST(ManyPatterns, PlantedPatternsAgreeEverywhereAtOneAlignment) {
  const Pool pool = sound_pool();
  for (const std::size_t count : {2u, 3u}) {
    const PackedPatterns patterns = prepared(pool.patterns, count);
    std::vector<ComparisonStats> stats(count, Untouched);
    fast::compare_patterns(pool.codes[1], pool.codes[0], patterns, built_agreement_table(), stats);
    EXPECT_EQ(stats[0].max, 18'432) << "the live block itself, " << count << " patterns";
    EXPECT_EQ(stats[1].max, 18'432)
        << "a window across the history and the live block, " << count << " patterns";
  }
}

// Every form of the passes around the transforms that this processor can run.
std::vector<spectral::SpectralForm> spectral_forms_here() {
  std::vector<spectral::SpectralForm> forms;
  for (const spectral::SpectralForm form :
       {spectral::SpectralForm::Fastest, spectral::SpectralForm::Avx512,
        spectral::SpectralForm::Avx2, spectral::SpectralForm::Portable}) {
    if (spectral::spectral_form_available(form)) {
      forms.push_back(form);
    }
  }
  return forms;
}

// More blocks than the correlation keeps transformed at once, so that a batch ends inside the
// call, and an odd number of patterns.
constexpr std::size_t ManyBlocks = 11;
constexpr std::size_t SomePatterns = 5;

// The fallback would hide a wrong spectral result, so the correlation itself must come out
// exact in every form.
TEST(ManyPatterns, TheCorrelationIsExactByItselfInEveryForm) {
  for (const Pool& pool : {random_pool(ManyBlocks), sound_pool(), regular_pool()}) {
    const std::vector<BlockCodes> blocks = pool.blocks();
    const std::vector<ComparisonStats> expected = exact_stats(pool, SomePatterns);
    for (const spectral::BlockOrder order : BlockOrders) {
      const PackedPatterns patterns = prepared(pool.patterns, SomePatterns, order);
      for (const spectral::SpectralForm form : spectral_forms_here()) {
        std::vector<ComparisonStats> stats(blocks.size() * SomePatterns, Untouched);
        EXPECT_TRUE(
            spectral::correlate_blocks(blocks, patterns, stats, spectral::GuardDistance, form)
                .empty())
            << pool.name << ", " << order_name(order);
        EXPECT_EQ(stats, expected) << pool.name << ", " << order_name(order);
      }
    }
  }
}

// A block whose history is not the code of the block before it breaks a run: the blocks before
// it that do not make a whole run go one by one, and a run starts again with it.
TEST(ManyPatterns, RunsAreTakenOnlyWhereEachBlockIsTheHistoryOfTheNext) {
  const Pool pool = random_pool(ManyBlocks);
  std::vector<BlockCodes> blocks;
  for (std::size_t block = 0; block < ManyBlocks; ++block) {
    const bool breaks = block == 2 || block == 7;
    blocks.push_back({pool.codes[block + 1], breaks ? pool.patterns[block] : pool.codes[block]});
  }
  const std::vector<ComparisonStats> expected = exact_stats(blocks, pool, SomePatterns);
  const PackedPatterns patterns =
      prepared(pool.patterns, SomePatterns, spectral::BlockOrder::Consecutive);
  for (const spectral::SpectralForm form : spectral_forms_here()) {
    std::vector<ComparisonStats> stats(blocks.size() * SomePatterns, Untouched);
    EXPECT_TRUE(
        spectral::correlate_blocks(blocks, patterns, stats, spectral::GuardDistance, form).empty());
    EXPECT_EQ(stats, expected);
  }
}

// The number of records `guard_distance` refuses.
std::size_t refused(std::span<const BlockCodes> blocks, const PackedPatterns& patterns,
                    float guard_distance) {
  std::vector<ComparisonStats> stats(blocks.size() * patterns.size());
  return spectral::correlate_blocks(blocks, patterns, stats, guard_distance).size();
}

// A guard that trusts some of the counts and refuses others: single-precision errors differ
// from one pattern and block to the next, so bisecting between trusting all and none finds one.
float splitting_guard(std::span<const BlockCodes> blocks, const PackedPatterns& patterns) {
  const std::size_t all = blocks.size() * patterns.size();
  float trusting = spectral::GuardDistance;
  float refusing = 1e-30f;
  for (int step = 0; step < 100; ++step) {
    const float guard = std::sqrt(trusting * refusing);
    const std::size_t count = refused(blocks, patterns, guard);
    if (count == 0) {
      trusting = guard;
    } else if (count == all) {
      refusing = guard;
    } else {
      return guard;
    }
  }
  return 0;
}

TEST(ManyPatterns, CountsThatCannotBeTrustedAreCountedExactlyAndOnlyThose) {
  const Pool pool = random_pool(ManyBlocks);
  const std::vector<BlockCodes> blocks = pool.blocks();
  const std::vector<ComparisonStats> expected = exact_stats(pool, SomePatterns);
  for (const spectral::BlockOrder order : BlockOrders) {
    const PackedPatterns patterns = prepared(pool.patterns, SomePatterns, order);
    const float some_refused = splitting_guard(blocks, patterns);
    ASSERT_GT(some_refused, 0) << "no guard trusts some counts and refuses others, "
                               << order_name(order);
    const struct {
      const char* name;
      float guard_distance;
    } guards[] = {{"all trusted", spectral::GuardDistance},
                  {"some refused", some_refused},
                  {"all refused", -1.0f}};
    for (const auto& guard : guards) {
      std::vector<ComparisonStats> stats(expected.size(), Untouched);
      fast::compare_patterns_in_blocks(blocks, patterns, built_agreement_table(), stats,
                                       guard.guard_distance);
      EXPECT_EQ(stats, expected) << guard.name << ", " << order_name(order);
    }
  }
}

// Two patterns go one by one in single precision, four in a packed group of three and one of
// one.
TEST(ManyPatterns, TheCorrelationLeavesTheRecordsItRefusesAlone) {
  const Pool pool = random_pool(2);
  const std::vector<BlockCodes> blocks = pool.blocks();
  for (const std::size_t count : {2u, 4u}) {
    const PackedPatterns patterns = prepared(pool.patterns, count);
    std::vector<ComparisonStats> stats(blocks.size() * count, Untouched);
    std::vector<spectral::UntrustedCounts> all;
    for (std::size_t block = 0; block < blocks.size(); ++block) {
      for (std::size_t pattern = 0; pattern < count; ++pattern) {
        all.push_back({block, pattern});
      }
    }
    EXPECT_EQ(spectral::correlate_blocks(blocks, patterns, stats, -1.0f), all) << count;
    // Rounded results are never all exact integers: a guard that sees no distance at all would
    // pass anything.
    for (const spectral::SpectralForm form : spectral_forms_here()) {
      EXPECT_EQ(spectral::correlate_blocks(blocks, patterns, stats, 1e-30f, form), all) << count;
    }
    EXPECT_EQ(stats, std::vector<ComparisonStats>(stats.size(), Untouched)) << count;
  }
}

TEST(ManyPatterns, AgreementTableNotBuiltCountsNothing) {
  const Pool pool = random_pool(1);
  const PackedPatterns patterns = prepared(pool.patterns);
  std::vector<ComparisonStats> stats(PoolPatterns, Untouched);
  fast::compare_patterns(pool.codes[1], pool.codes[0], patterns, AgreementTable{}, stats);
  EXPECT_EQ(stats, std::vector<ComparisonStats>(PoolPatterns, ComparisonStats{0, 0, 0}));
}

}  // namespace
}  // namespace kernels
