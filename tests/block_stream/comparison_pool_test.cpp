#include "block_stream/comparison_pool.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "block_stream/recording_stream.h"
#include "block_stream/speed_variants.h"
#include "kernels/agreement_table.h"
#include "kernels/coincidence.h"
#include "support/scratch_directory.h"
#include "support/test_recordings.h"
#include "told_blocks.h"

namespace block_stream {
namespace {

using block_stream_testing::block_of;
using block_stream_testing::blocks_alone;
using block_stream_testing::noise;
using block_stream_testing::scanned_alone;
using block_stream_testing::Told;
using block_stream_testing::ToldBlocks;
using block_stream_testing::two_patterns;

// A source as a reading thread feeds it: its start, its whole blocks, its end.
void feed(ComparisonPool& pool, std::size_t source, const std::vector<std::uint8_t>& sound) {
  EXPECT_TRUE(pool.source_started({.source = source}));
  for (std::size_t block = 0; block < sound.size() / kernels::BlockSamples; ++block) {
    EXPECT_TRUE(pool.submit(source, block_of(sound, block),
                            static_cast<std::int64_t>(block * kernels::BlockSamples)));
  }
  EXPECT_TRUE(pool.source_ended({.source = source}));
}

// Many sources fed at once, each from a thread of its own: each source's listener is told of
// its own blocks, in order, with the statistics of its sound scanned alone, whatever the number
// of threads and however few blocks a source may have waiting.
TEST(ComparisonPool, EachSourceGetsWhatItsOwnScanGives) {
  const PreparedPatterns patterns = two_patterns();
  constexpr std::size_t Sources = 12;
  std::vector<std::vector<std::uint8_t>> sounds;
  std::vector<std::vector<Told>> expected;
  for (std::size_t source = 0; source < Sources; ++source) {
    sounds.push_back(noise((2 + source % 5) * kernels::BlockSamples + source,
                           static_cast<std::uint32_t>(source + 40)));
    expected.push_back(scanned_alone(100 + source, sounds.back(), patterns));
  }
  for (const unsigned threads : {1u, 2u, 5u}) {
    for (const std::size_t queued_blocks : {std::size_t{1}, ComparisonPool::DefaultQueuedBlocks}) {
      ComparisonPool pool(threads, queued_blocks);
      std::vector<std::unique_ptr<ToldBlocks>> listeners;
      for (std::size_t source = 0; source < Sources; ++source) {
        listeners.push_back(std::make_unique<ToldBlocks>());
        // Sources are named as their caller likes, not counted from 0.
        ASSERT_TRUE(pool.add_source(
            BlockComparer(100 + source, kernels::KernelForm::Fast, patterns), *listeners.back()));
      }
      {
        std::vector<std::jthread> readers;
        for (std::size_t source = 0; source < Sources; ++source) {
          readers.emplace_back([&, source] { feed(pool, 100 + source, sounds[source]); });
        }
      }
      for (std::size_t source = 0; source < Sources; ++source) {
        pool.drain(100 + source);
        EXPECT_EQ(listeners[source]->told(), expected[source])
            << "source " << source << ", " << threads << " threads, " << queued_blocks
            << " blocks waiting";
      }
    }
  }
}

// Through the pool, a reset makes the next block a first one: compared after the noise history,
// numbered 1, at the sample given.
TEST(ComparisonPool, AResetStartsTheHistoryAgain) {
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> sound = noise(5 * kernels::BlockSamples, 9);
  ComparisonPool pool(3);
  ToldBlocks got;
  ASSERT_TRUE(pool.add_source(BlockComparer(0, kernels::KernelForm::Fast, patterns), got));
  for (std::size_t block = 0; block < 5; ++block) {
    if (block == 3) {
      ASSERT_TRUE(pool.reset_history(0));
    }
    const std::int64_t gap = block >= 3 ? 60'000 : 0;
    ASSERT_TRUE(pool.submit(0, block_of(sound, block),
                            static_cast<std::int64_t>(block * kernels::BlockSamples) + gap));
  }
  pool.remove_source(0);
  std::vector<Told> expected = blocks_alone(
      0, std::vector(sound.begin(), sound.begin() + 3 * kernels::BlockSamples), patterns);
  const std::vector<Told> after_gap =
      blocks_alone(0, std::vector(sound.begin() + 3 * kernels::BlockSamples, sound.end()), patterns,
                   3 * kernels::BlockSamples + 60'000);
  expected.insert(expected.end(), after_gap.begin(), after_gap.end());
  EXPECT_EQ(got.told(), expected);
}

// Each source its own patterns and speed tolerance: what the pool tells of it is what the scan
// of the same sound with the same settings tells, matched speeds included.
TEST(ComparisonPool, EachSourceHasItsOwnPatternsAndSpeeds) {
  const testing_support::ScratchDirectory directory;
  struct Setting {
    std::vector<kernels::PatternSamples> patterns;
    double tolerance_percent;
  };
  std::vector<Setting> settings;
  for (const auto& [seeds, tolerance] :
       std::vector<std::pair<std::vector<std::uint32_t>, double>>{{{1, 2}, 0.03}, {{3}, 0.05}}) {
    Setting setting{{}, tolerance};
    for (const std::uint32_t seed : seeds) {
      const std::vector<std::uint8_t> samples = noise(kernels::BlockSamples, seed);
      kernels::PatternSamples pattern;
      std::copy(samples.begin(), samples.end(), pattern.begin());
      setting.patterns.push_back(pattern);
    }
    settings.push_back(setting);
  }
  ComparisonPool pool(2);
  std::vector<PreparedPatterns> prepared(settings.size());
  std::vector<SpeedVariants> variants;
  std::vector<std::unique_ptr<ToldBlocks>> listeners;
  std::vector<std::vector<std::uint8_t>> sounds;
  for (std::size_t source = 0; source < settings.size(); ++source) {
    kernels::build_agreement_table(prepared[source].agreement_table);
    variants.push_back(prepare_speed_variants(settings[source].patterns,
                                              prepared[source].agreement_table,
                                              settings[source].tolerance_percent));
    prepared[source].codes.resize(settings[source].patterns.size());
    sounds.push_back(noise(4 * kernels::BlockSamples, static_cast<std::uint32_t>(source + 7)));
    // The first pattern in the third block, as slow as the tolerance goes.
    const kernels::PatternSamples slow =
        pattern_at_speed(settings[source].patterns[0], -settings[source].tolerance_percent);
    std::copy(slow.begin(), slow.end(), sounds[source].begin() + 2 * kernels::BlockSamples);
  }
  for (std::size_t source = 0; source < settings.size(); ++source) {
    listeners.push_back(std::make_unique<ToldBlocks>());
    ASSERT_TRUE(pool.add_source(
        BlockComparer(source, kernels::KernelForm::Fast, prepared[source], &variants[source]),
        *listeners.back()));
  }
  {
    std::vector<std::jthread> readers;
    for (std::size_t source = 0; source < settings.size(); ++source) {
      readers.emplace_back([&, source] { feed(pool, source, sounds[source]); });
    }
  }
  for (std::size_t source = 0; source < settings.size(); ++source) {
    pool.drain(source);
    const std::vector<RecordingEntry> recording = {{directory.write(
        std::to_string(source) + ".wav", testing_support::wav_file(sounds[source]))}};
    StreamSettings stream;
    stream.form = kernels::KernelForm::Fast;
    stream.speed_variants = &variants[source];
    ToldBlocks scanned;
    scan_recordings(recording, prepared[source], stream, scanned);
    std::vector<Told> expected = scanned.told();
    for (Told& told : expected) {
      told.source = source;
    }
    EXPECT_EQ(listeners[source]->told(), expected) << "source " << source;
    ASSERT_EQ(expected.size(), 6u);
    EXPECT_GE(kernels::compute_coincidence(expected[3].slot_stats[0]), 27u) << "source " << source;
  }
}

// A source is named once; after stop, nothing more is taken and every call returns at once.
TEST(ComparisonPool, RefusesWhatItCannotTake) {
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> sound = noise(kernels::BlockSamples, 5);
  ComparisonPool pool(2);
  ToldBlocks first;
  ToldBlocks second;
  ASSERT_TRUE(pool.add_source(BlockComparer(7, kernels::KernelForm::Fast, patterns), first));
  EXPECT_FALSE(pool.add_source(BlockComparer(7, kernels::KernelForm::Fast, patterns), second));
  EXPECT_FALSE(pool.submit(8, block_of(sound, 0), 0));
  ASSERT_TRUE(pool.submit(7, block_of(sound, 0), 0));
  pool.drain(7);
  EXPECT_EQ(first.told().size(), 1u);
  pool.remove_source(7);
  EXPECT_FALSE(pool.submit(7, block_of(sound, 0), 0));
  ASSERT_TRUE(pool.add_source(BlockComparer(7, kernels::KernelForm::Fast, patterns), second));
  pool.stop();
  EXPECT_FALSE(pool.submit(7, block_of(sound, 0), 0));
  EXPECT_FALSE(pool.source_ended({.source = 7}));
  pool.drain(7);
  pool.remove_source(7);
  EXPECT_TRUE(second.told().empty());
}

// Blocks that come one at a time, as a live source's do, are compared on one thread, which keeps
// what it prepared; the other threads hold nothing.
TEST(ComparisonPool, ALightLoadKeepsToOneThread) {
  class ThreadsTold final : public BlockListener {
   public:
    void source_started(const SourceStart&) override {}
    void block_compared(const ComparedBlock&) override {
      const std::lock_guard lock(lock_);
      threads_.insert(std::this_thread::get_id());
      ++told_;
    }
    void source_ended(const SourceEnd&) override {}
    std::size_t told() const {
      const std::lock_guard lock(lock_);
      return told_;
    }
    std::size_t threads() const {
      const std::lock_guard lock(lock_);
      return threads_.size();
    }

   private:
    mutable std::mutex lock_;
    std::set<std::thread::id> threads_;
    std::size_t told_ = 0;
  };
  const PreparedPatterns patterns = two_patterns();
  const std::vector<std::uint8_t> sound = noise(kernels::BlockSamples, 9);
  ComparisonPool pool(6);
  ThreadsTold listener;
  ASSERT_TRUE(pool.add_source(BlockComparer(3, kernels::KernelForm::Fast, patterns), listener));
  constexpr std::size_t Blocks = 12;
  for (std::size_t block = 0; block < Blocks; ++block) {
    ASSERT_TRUE(pool.submit(3, block_of(sound, 0), static_cast<std::int64_t>(block)));
    pool.drain(3);
  }
  EXPECT_EQ(listener.told(), Blocks);
  EXPECT_EQ(listener.threads(), 1u);
}

}  // namespace
}  // namespace block_stream
