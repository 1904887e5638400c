#include "block_stream/speed_search.h"

#include <gtest/gtest.h>
#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "block_stream/first_history.h"
#include "host_files/sample_format.h"
#include "host_files/sound_file_decoder.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"

namespace block_stream {
namespace {

constexpr std::size_t Block = kernels::BlockSamples;
constexpr unsigned Threshold = 27;
const std::string Sounds = "/usr/share/sounds/freedesktop/stereo/";

// A sound of Debian's sound-theme-freedesktop at the card's rate, on the scale of full scale 1.
std::vector<float> sound(const std::string& name) {
  auto decoder = host_files::SoundFileDecoder::open(Sounds + name + ".oga");
  EXPECT_TRUE(decoder) << name << ": " << decoder.error();
  std::vector<float> values(Block * 4);
  const auto read = decoder->read_values(values);
  EXPECT_TRUE(read) << name;
  values.resize(*read);
  return values;
}

// A sound repeated to fill 3 s, as the occurrences play it.
std::vector<float> filling_a_block(const std::vector<float>& values) {
  std::vector<float> repeated(Block);
  for (std::size_t at = 0; at < Block; ++at) {
    repeated[at] = values[at % values.size()];
  }
  return repeated;
}

// The 3 s at 0.9 of full scale, as the card records them.
kernels::PatternSamples pattern_of(const std::vector<float>& values) {
  float peak = 1e-9F;
  for (const float value : values) {
    peak = std::max(peak, std::fabs(value));
  }
  kernels::PatternSamples samples;
  std::transform(values.begin(), values.end(), samples.begin(),
                 [&](float value) { return host_files::to_card_sample(value / peak * 0.9F); });
  return samples;
}

// The sound as a recording running 1 + speed_percent / 100 times fast holds it.
std::vector<float> played_at(std::span<const float> values, double speed_percent) {
  const double factor = 1 + speed_percent / 100;
  std::vector<float> played(static_cast<std::size_t>(static_cast<double>(values.size()) / factor));
  std::size_t made = 0;
  const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
  const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
  soxr_oneshot(kernels::SampleRateHz * factor, kernels::SampleRateHz, 1, values.data(),
               values.size(), nullptr, played.data(), played.size(), &made, &io, &quality, nullptr);
  played.resize(made);
  return played;
}

// Other sounds of the theme at random levels, between quiet gaps of 0.5 to 4 s.
std::vector<float> background(std::size_t blocks) {
  std::vector<std::vector<float>> others;
  for (const char* name : {"bell", "complete", "message", "dialog-warning", "camera-shutter",
                           "trash-empty", "suspend-error", "device-added", "message-new-instant"}) {
    others.push_back(sound(name));
  }
  std::mt19937 generator(11);
  std::uniform_real_distribution<float> level(0.3F, 1.0F);
  std::uniform_int_distribution<std::size_t> gap(3072, 24576);
  std::normal_distribution<float> hiss(0.0F, 0.01F);
  std::vector<float> values;
  while (values.size() < blocks * Block) {
    const std::vector<float>& other = others[generator() % others.size()];
    const float gain = level(generator);
    for (const float value : other) {
      values.push_back(value * gain);
    }
    for (std::size_t at = gap(generator); at > 0; --at) {
      values.push_back(hiss(generator));
    }
  }
  values.resize(blocks * Block);
  return values;
}

struct Compared {
  std::vector<VariantComparison> exhaustive;
  std::vector<VariantComparison> fast;
};

// Every block of `values` compared after the one before it, with both searches.
Compared compare_both(std::span<const float> values, const SpeedVariants& exhaustive,
                      const SpeedVariants& fast) {
  const std::size_t blocks = values.size() / Block;
  std::vector<kernels::EncodedSignal> codes(blocks + 1);
  codes[0] = first_history_code();
  std::vector<BlockCodes> block_codes;
  for (std::size_t block = 0; block < blocks; ++block) {
    kernels::PatternSamples samples;
    for (std::size_t at = 0; at < Block; ++at) {
      samples[at] = host_files::to_card_sample(values[block * Block + at]);
    }
    kernels::encode_block(samples, codes[block + 1]);
    block_codes.push_back({&codes[block], &codes[block + 1]});
  }
  Compared compared{std::vector<VariantComparison>(blocks), std::vector<VariantComparison>(blocks)};
  compare_blocks_at_speeds(kernels::KernelForm::Fast, exhaustive, block_codes, compared.exhaustive);
  compare_blocks_at_speeds(kernels::KernelForm::Fast, fast, block_codes, compared.fast);
  // What either reports is the exact comparison at the variant it names.
  for (std::size_t block = 0; block < blocks; ++block) {
    for (const VariantComparison* best : {&compared.exhaustive[block], &compared.fast[block]}) {
      for (std::size_t pattern = 0; pattern < fast.pattern_count; ++pattern) {
        PatternGroup one;
        kernels::build_agreement_table(one.agreement_table);
        one.codes[0] = *best->matched.code[pattern];
        one.count = 1;
        EXPECT_EQ(best->stats[pattern],
                  compare_group(kernels::KernelForm::Word64, one, *block_codes[block].history_code,
                                *block_codes[block].live_code)[0])
            << block;
      }
    }
  }
  return compared;
}

class SpeedSearchTest : public testing::Test {
 protected:
  void SetUp() override {
    // A tonal sound and one of falling tones, whose coincidences fall off slowly and not at all
    // monotonically away from the right speed, so that their coarse speeds are wide apart, and a
    // ring whose coincidence halves within a variant.
    for (const char* name : {"phone-outgoing-busy", "service-login", "phone-incoming-call"}) {
      sounds_.push_back(filling_a_block(sound(name)));
      patterns_.push_back(pattern_of(sounds_.back()));
    }
    kernels::build_agreement_table(table_);
  }

  SpeedVariants variants(double tolerance, SpeedSearch search) const {
    return prepare_speed_variants(patterns_, table_, tolerance, {search, {Threshold}});
  }

  std::vector<std::vector<float>> sounds_;
  std::vector<kernels::PatternSamples> patterns_;
  kernels::AgreementTable table_{};
};

// Each pattern's coarse speeds: every speed between two of them keeps at least the retained
// fraction of what the pattern gives with itself, and the screen lies the margin below what the
// farthest of them keeps, never below the margin of the retained fraction. The slow sounds need
// only every few speeds.
TEST_F(SpeedSearchTest, CoarseSpeedsKeepMostOfThePatternsOwnCoincidence) {
  const SpeedVariants fast = variants(1, SpeedSearch::CoarseToFine);
  ASSERT_EQ(fast.coarse.size(), 3u);
  const kernels::EncodedSignal history = first_history_code();
  const std::size_t narrowest[] = {8, 8, 2};
  for (std::size_t pattern = 0; pattern < 3; ++pattern) {
    const CoarseSpeeds& coarse = fast.coarse[pattern];
    EXPECT_GE(coarse.stride, narrowest[pattern]) << pattern;
    EXPECT_LE(coarse.stride, WidestStride);
    const auto coincidence = [&](long step) {
      PatternGroup one;
      one.agreement_table = table_;
      one.codes[0] = fast.codes[pattern][variant_at_step(step)];
      one.count = 1;
      return kernels::compute_coincidence(
          compare_group(kernels::KernelForm::Fast, one, history, fast.codes[pattern][0])[0]);
    };
    const double own = coincidence(0);
    const auto farthest = static_cast<long>((coarse.stride + 1) / 2);
    double least = own;
    for (long step = -farthest; step <= farthest; ++step) {
      EXPECT_GE(coincidence(step), RetainedFraction * own) << pattern << " " << step;
      least = std::min<double>(least, coincidence(step));
    }
    EXPECT_LE(coarse.screen_coincidence, Threshold * ScreenMargin * least / own) << pattern;
    EXPECT_GE(coarse.screen_coincidence,
              static_cast<unsigned>(Threshold * ScreenMargin * RetainedFraction))
        << pattern;
  }
  // Speeds and variants correspond one to one.
  for (long step = -250; step <= 250; ++step) {
    EXPECT_EQ(step_of_variant(variant_at_step(step)), step);
    EXPECT_NEAR(fast.speeds_percent[variant_at_step(std::clamp(step, -50L, 50L))],
                static_cast<double>(std::clamp(step, -50L, 50L)) * 0.02, 1e-9);
  }
}

// Every block in which the exhaustive search finds a pattern at the threshold: the coarse-to-fine
// search reports it with the same coincidence, at the same variant or, of equals, the next.
void expect_what_the_exhaustive_search_finds(const Compared& compared, std::size_t patterns) {
  for (std::size_t block = 0; block < compared.exhaustive.size(); ++block) {
    for (std::size_t pattern = 0; pattern < patterns; ++pattern) {
      const VariantComparison& every = compared.exhaustive[block];
      const VariantComparison& coarse = compared.fast[block];
      const int best = kernels::compute_coincidence(every.stats[pattern]);
      if (best < static_cast<int>(Threshold)) {
        continue;
      }
      SCOPED_TRACE(testing::Message() << "block " << block << " pattern " << pattern);
      EXPECT_EQ(kernels::compute_coincidence(coarse.stats[pattern]), best);
      EXPECT_NEAR(coarse.matched.speed_percent[pattern], every.matched.speed_percent[pattern],
                  2 * LargestSpeedGapPercent + 1e-9);
    }
  }
}

// Occurrences of the sounds played fast or slow, one in every other block over the theme's other
// sounds: each found by the coarse-to-fine search as the exhaustive search finds it, and near the
// speed it was played at.
TEST_F(SpeedSearchTest, FindsWhatTheExhaustiveSearchFinds) {
  const SpeedVariants exhaustive = variants(5, SpeedSearch::Exhaustive);
  const SpeedVariants fast = variants(5, SpeedSearch::CoarseToFine);
  for (const double speed : {0.05, -0.05, 0.7, -0.7, 2.0, -2.0, 4.9, -4.9}) {
    constexpr std::size_t Blocks = 7;
    std::vector<float> values = background(Blocks);
    std::vector<std::size_t> completing;
    for (std::size_t pattern = 0; pattern < 3; ++pattern) {
      // Starting a third into block 1 + 2p: block 2 + 2p completes it.
      const std::vector<float> played = played_at(sounds_[pattern], speed);
      const std::size_t start = (1 + 2 * pattern) * Block + Block / 3;
      for (std::size_t at = 0; at < std::min<std::size_t>(played.size(), Block); ++at) {
        values[start + at] = values[start + at] * 0.25F + played[at];
      }
      completing.push_back(2 + 2 * pattern);
    }
    SCOPED_TRACE(testing::Message() << "speed " << speed);
    const Compared compared = compare_both(values, exhaustive, fast);
    expect_what_the_exhaustive_search_finds(compared, 3);
    for (std::size_t pattern = 0; pattern < 3; ++pattern) {
      const VariantComparison& every = compared.exhaustive[completing[pattern]];
      const VariantComparison& coarse = compared.fast[completing[pattern]];
      SCOPED_TRACE(testing::Message() << "pattern " << pattern);
      EXPECT_GE(kernels::compute_coincidence(every.stats[pattern]), Threshold);
      EXPECT_NEAR(coarse.matched.speed_percent[pattern], speed, 0.05);
      EXPECT_TRUE(coarse.fine_stage);
    }
  }
}

// Over sounds that are not the patterns, the search compares a small part of the variants, the
// fine speeds for few blocks, and a block is never given more than the exhaustive search finds
// in it.
TEST_F(SpeedSearchTest, BackgroundRarelyNeedsTheFineSpeeds) {
  const SpeedVariants exhaustive = variants(2, SpeedSearch::Exhaustive);
  const SpeedVariants fast = variants(2, SpeedSearch::CoarseToFine);
  constexpr std::size_t Blocks = 60;
  const Compared compared = compare_both(background(Blocks), exhaustive, fast);
  std::size_t fine = 0;
  std::size_t compared_fast = 0;
  std::size_t compared_exhaustive = 0;
  for (std::size_t block = 0; block < Blocks; ++block) {
    fine += compared.fast[block].fine_stage ? 1 : 0;
    compared_fast += compared.fast[block].variants_compared;
    compared_exhaustive += compared.exhaustive[block].variants_compared;
    for (std::size_t pattern = 0; pattern < 3; ++pattern) {
      EXPECT_LE(kernels::compute_coincidence(compared.fast[block].stats[pattern]),
                kernels::compute_coincidence(compared.exhaustive[block].stats[pattern]));
      EXPECT_LT(kernels::compute_coincidence(compared.exhaustive[block].stats[pattern]), Threshold);
    }
  }
  EXPECT_EQ(compared_exhaustive, Blocks * 3 * exhaustive.speeds_percent.size());
  EXPECT_LT(compared_fast * 5, compared_exhaustive) << compared_fast << " variants compared";
  EXPECT_LT(fine * 20, Blocks) << fine << " of " << Blocks << " blocks at fine speeds";
}

}  // namespace
}  // namespace block_stream
