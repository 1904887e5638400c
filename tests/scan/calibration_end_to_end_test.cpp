// quorvel-scan --calibrate as an operator runs it: its report against the coincidences that a
// plain scan of the same recordings prints.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "scan/threshold_calibration.h"
#include "scan_runs.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"

namespace {

using scan_testing::fields_of;
using scan_testing::ScanRun;
using testing_support::Bytes;
using testing_support::lines_of;
using testing_support::read_text;
using testing_support::wav_file;

constexpr std::size_t Block = kernels::BlockSamples;
constexpr std::size_t Patterns = 2;

// Noise a `spread` either side of the card's zero.
Bytes noise(std::size_t samples, int spread, std::uint32_t seed) {
  // The bounds are 0x80 less and plus the spread: 40 gives 88 to 168, and 127 gives 1 to 255. A
  // spread above 127 would leave the range of a byte.
  return testing_support::noise(samples, seed, 0x80 - spread, 0x80 + spread);
}

// Writes the patterns, the background and the hit recordings to a scratch directory anew for each
// test, from fixed seeds, so that the runs repeat. Tests get their expected figures from a plain
// scan of the same files and compare them with what --calibrate prints.
class CalibrationEndToEnd : public ::testing::Test {
 protected:
  CalibrationEndToEnd() {
    for (std::uint32_t pattern = 0; pattern < Patterns; ++pattern) {
      // A seed of its own makes each pattern a different noise. The order here is the order of the
      // -p options, and so of the columns, thresholds and hit lines that the tests index by
      // pattern.
      patterns_.push_back(noise(Block, 127, pattern + 1));
      pattern_options_ +=
          " -p " + directory_.write("pattern" + std::to_string(pattern + 1) + ".wav",
                                    wav_file(patterns_.back()));
    }
    // Ten minutes of background in two recordings, with a partial block at the end of each.
    std::filesystem::create_directory(directory_.path() / "background");
    // The patterns must exist by now, since background() copies from the first. The counts the
    // tests expect come from here: 120 and 80 whole blocks, less each recording's first, make 198;
    // with the two partial blocks padded they make 200.
    directory_.write("background/a.wav", wav_file(background(120, 500, 11)));
    directory_.write("background/b.wav", wav_file(background(80, 7, 12)));
    // Recordings that hold both patterns, one clean, one under noise.
    for (std::uint32_t hit = 0; hit < 2; ++hit) {
      // Ten blocks of near silence, in which each pattern then replaces one block's length of
      // samples.
      Bytes samples = noise(10 * Block, 2, 20 + hit);
      for (std::size_t pattern = 0; pattern < Patterns; ++pattern) {
        // The patterns start 2 and 6 blocks in, plus 3,000 samples in the clean recording and
        // 6,000 in the noisy one. The last copy thus ends at 7 blocks and 6,000 samples, within
        // the ten.
        const std::size_t start = (2 + 4 * pattern) * Block + 3'000 * (hit + 1);
        for (std::size_t sample = 0; sample < Block; ++sample) {
          // The noise is centred on zero before it is added, so it shifts a sample by up to 60
          // either way. A loud sample can then leave the byte range (255 + 60 = 315), hence the
          // clamp; without it the value would wrap to 59.
          const int mixed =
              patterns_[pattern][sample] +
              (hit == 0 ? 0 : static_cast<int>(noise_[sample % noise_.size()]) - 0x80);
          samples[start + sample] = static_cast<std::uint8_t>(std::clamp(mixed, 0, 255));
        }
      }
      hit_paths_.push_back(
          directory_.write("hit" + std::to_string(hit) + ".wav", wav_file(samples)));
    }
  }

  // Noise with faint copies of the first pattern, each block's at its own level and shift, so
  // that the coincidences spread into a tail.
  Bytes background(std::size_t blocks, std::size_t samples_left, std::uint32_t seed) const {
    Bytes samples = noise(blocks * Block + samples_left, 40, seed);
    std::mt19937 generator(seed);
    std::uniform_real_distribution<double> level(0, 0.1);
    std::uniform_int_distribution<std::size_t> shift(0, Block - 1);
    // Only whole blocks get a copy; the `samples_left` at the end stay plain noise.
    for (std::size_t block = 0; block < blocks; ++block) {
      // One level and one shift hold for a whole block; drawn per sample they would leave no copy
      // of the pattern to coincide with.
      const double copy_level = level(generator);
      const std::size_t copy_shift = shift(generator);
      for (std::size_t sample = 0; sample < Block; ++sample) {
        std::uint8_t& value = samples[block * Block + sample];
        // The shift wraps round the pattern's end, so the block holds all of it, rotated. At a
        // level just under 0.1 the largest sample, 127 from zero, adds 12 after truncation; below
        // about 1/127 each sample truncates to 0 and the block stays plain noise.
        const double copied = copy_level * (patterns_[0][(sample + copy_shift) % Block] - 0x80);
        value = static_cast<std::uint8_t>(std::clamp(value + static_cast<int>(copied), 0, 255));
      }
    }
    return samples;
  }

  // Runs in the scratch directory, so that arguments can name "background" or "short.wav" without
  // a path.
  ScanRun scan(const std::string& arguments) const {
    return scan_testing::run_scan(directory_.path(), arguments);
  }

  // Per pattern, the coincidence of every block of `recordings` as a plain scan prints it, or of
  // every block but each recording's first.
  std::vector<std::vector<unsigned>> coincidences(const std::string& recordings,
                                                  bool first_blocks = true) const {
    // Padding makes a recording's partial last block a row too, so callers that compare counts
    // must pass --pad-last-block to the calibration as well.
    const ScanRun run = scan("-q --csv --pad-last-block" + pattern_options_ + " " + recordings);
    // ASSERT_EQ needs a function that returns void, so a failed scan is only noted here; if it
    // printed nothing, at(0) below throws and ends the test.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::vector<unsigned>> found(Patterns);
    const std::vector<std::string> lines = lines_of(run.out);
    // block,start_s,c1,... with a file column first when there are several recordings.
    const std::size_t first = lines.at(0).starts_with("file,") ? 3 : 2;
    for (std::size_t line = 1; line < lines.size(); ++line) {
      const std::vector<std::string> fields = fields_of(lines[line]);
      // Block numbers start again at 1 in each recording, so this drops one row per recording, not
      // just the first of the output.
      if (!first_blocks && fields[first - 2] == "1") {
        continue;
      }
      for (std::size_t pattern = 0; pattern < Patterns; ++pattern) {
        found[pattern].push_back(static_cast<unsigned>(std::stoul(fields[first + 4 * pattern])));
      }
    }
    return found;
  }

  testing_support::ScratchDirectory directory_;
  // Laid over the second hit recording's patterns, repeating every 4,096 samples. Its initializer
  // runs before the constructor's body, which reads it.
  Bytes noise_ = noise(4'096, 60, 30);
  std::vector<Bytes> patterns_;
  std::string pattern_options_;
  // The clean recording first, the one under noise second.
  std::vector<std::string> hit_paths_;
};

TEST_F(CalibrationEndToEnd, SuggestsForEachPatternWhatItsBackgroundCoincidencesGive) {
  // A recording's first block is compared after the noise history, unlike every later block
  // of background: the calibration leaves it out.
  const std::vector<std::vector<unsigned>> background = coincidences("background", false);
  // 121 and 81 blocks with the padded ones, less the first of each recording.
  ASSERT_EQ(background[0].size(), 200u);
  std::vector<scan::CoincidenceCounts> counts(Patterns);
  for (std::size_t pattern = 0; pattern < Patterns; ++pattern) {
    for (const unsigned coincidence : background[pattern]) {
      // The index is the coincidence, so the list must reach one past it. The max keeps it from
      // shrinking: after a 5 has made it 6 long, a 3 leaves it at 6 and the count at 5 is kept.
      counts[pattern].resize(std::max<std::size_t>(counts[pattern].size(), coincidence + 1), 0);
      ++counts[pattern][coincidence];
    }
  }
  // The target is the one given, and every other scan option applies (here the padding).
  for (const double target : {scan::DefaultTargetPerHour, 30.0}) {
    std::ostringstream arguments;
    arguments << "--calibrate --pad-last-block" << pattern_options_ << " background";
    // The default target is left unsaid, so that this pass also checks that the program takes it
    // by itself.
    if (target != scan::DefaultTargetPerHour) {
      arguments << " --target-rate=" << target;
    }
    const ScanRun run = scan(arguments.str());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    std::string expected = "thresholds=";
    for (std::size_t pattern = 0; pattern < Patterns; ++pattern) {
      // The same function on counts gathered from the plain scan: what is tested is that the
      // program collects the same blocks and passes on the target, not the method of calibration.
      const scan::ThresholdCalibration calibration =
          scan::calibrate_threshold(counts[pattern], target, block_stream::DefaultThreshold);
      if (pattern > 0) {
        expected += ',';
      }
      expected += std::to_string(calibration.suggested);
    }
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), expected) << run.out;
    EXPECT_NE(run.out.find(" extrapolated\n"), std::string::npos) << run.out;
    // 200 blocks of 3 seconds are 600 seconds, or 0.17 hours.
    EXPECT_NE(run.out.find("2 background recordings: 200 blocks, 0.17 hours of sound\n"
                           "first block of each of 2 recordings left out: "),
              std::string::npos)
        << run.out;
  }
}

TEST_F(CalibrationEndToEnd, ShowsEachHitRecordingsBestCoincidenceBesideTheSuggestion) {
  // First blocks are kept here, unlike for the background.
  const std::vector<std::vector<unsigned>> clean = coincidences(hit_paths_[0]);
  const std::vector<std::vector<unsigned>> noisy = coincidences(hit_paths_[1]);
  const ScanRun without_hits = scan("--calibrate" + pattern_options_ + " background");
  ASSERT_EQ(without_hits.status, 0) << without_hits.err;
  // Beside the suggestion, what the threshold in use keeps: the default, or the one given.
  for (const unsigned current : {27u, 50u}) {
    const std::string threshold_option =
        current == 27 ? "" : " --threshold=" + std::to_string(current);
    const ScanRun run =
        scan("--calibrate --hits-from=" + hit_paths_[0] + " --hits-from=" + hit_paths_[1] +
             threshold_option + pattern_options_ + " background");
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    // The hits change nothing of the background's figures (pattern 2's background has no tail,
    // so its suggestion is the threshold in use).
    if (current == 27) {
      // With 50 in use this would not hold, as pattern 2's suggestion would follow it.
      EXPECT_EQ(lines.back(), lines_of(without_hits.out).back());
    }
    // No padding in this run, so the two partial blocks of the 200 counted in the other test are
    // missing.
    EXPECT_NE(run.out.find("2 background recordings: 198 blocks"), std::string::npos) << run.out;
    // Skips the 11 characters of "thresholds=".
    const std::vector<std::string> thresholds = fields_of(lines.back().substr(11));
    ASSERT_EQ(thresholds.size(), Patterns) << run.out;
    std::vector<std::string> hit_lines;
    std::copy_if(lines.begin(), lines.end(), std::back_inserter(hit_lines),
                 [](const std::string& line) { return line.starts_with("  hits "); });
    ASSERT_EQ(hit_lines.size(), Patterns) << run.out;
    for (std::size_t pattern = 0; pattern < Patterns; ++pattern) {
      unsigned high = *std::max_element(clean[pattern].begin(), clean[pattern].end());
      unsigned low = *std::max_element(noisy[pattern].begin(), noisy[pattern].end());
      ASSERT_GT(low, 0u);
      // The report lists the hits from the highest down, whichever recording they came from.
      if (low > high) {
        std::swap(low, high);
      }
      // A coincidence equal to the threshold is kept: for hits of 60 and 40, a threshold of 40
      // keeps 2 and one of 50 keeps 1.
      const auto kept_at = [&](unsigned threshold) {
        return std::to_string((high >= threshold ? 1 : 0) + (low >= threshold ? 1 : 0));
      };
      const unsigned suggested = static_cast<unsigned>(std::stoul(thresholds[pattern]));
      EXPECT_EQ(hit_lines[pattern], "  hits (2 recordings): " + std::to_string(high) + " " +
                                        std::to_string(low) + "; " + thresholds[pattern] +
                                        " keeps " + kept_at(suggested) + " of 2, " +
                                        std::to_string(current) + " keeps " + kept_at(current));
    }
  }
}

struct FailedRun {
  const char* name;
  std::string arguments;
  int status;
  std::string error;
  bool report;  // the report is printed all the same
};

TEST_F(CalibrationEndToEnd, FailsInOneLineWithStatusTwo) {
  // One sample short of a block, and exactly one block: the first has no block at all, the second
  // only a first block, which is left out. Each has its own message.
  directory_.write("short.wav", wav_file(noise(Block - 1, 40, 40)));
  directory_.write("one-block.wav", wav_file(noise(Block, 40, 41)));
  const FailedRun cases[] = {
      {"hits without --calibrate",
       "--hits-from=" + hit_paths_[0] + pattern_options_ + " background", 2,
       "quorvel-scan: --hits-from is for --calibrate\n", false},
      {"a bad target", "--calibrate --target-rate=none" + pattern_options_ + " background", 2,
       "quorvel-scan: --target-rate wants a number of false detections per hour above 0, not "
       "\"none\"\n",
       false},
      {"no whole block of background", "--calibrate" + pattern_options_ + " short.wav", 2,
       "quorvel-scan: the background holds no whole 3-second block: nothing to calibrate on\n",
       false},
      {"a first block of background alone", "--calibrate" + pattern_options_ + " one-block.wav", 2,
       "quorvel-scan: the background holds no whole 3-second block after a recording's first (a "
       "first block, compared after the noise history, is left out): nothing to calibrate on\n",
       false},
      {"a hit recording too short",
       "--calibrate --hits-from=short.wav" + pattern_options_ + " background", 2,
       "quorvel-scan: short.wav holds no whole 3-second block, so no hit (--pad-last-block "
       "compares a shorter one)\n",
       true},
      {"a hit recording missing",
       "--calibrate --hits-from=missing.wav" + pattern_options_ + " background", 2, "", true},
  };
  // A fault in the options or the background leaves no report; a bad hit recording still gives
  // status 2, but the background's thresholds are printed.
  for (const FailedRun& test_case : cases) {
    const ScanRun run = scan(test_case.arguments);
    EXPECT_EQ(run.status, test_case.status) << test_case.name;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << test_case.name << run.err;
    // An empty `error` leaves the wording unchecked; the single line is still required.
    if (!test_case.error.empty()) {
      EXPECT_EQ(run.err, test_case.error) << test_case.name;
    }
    // The line break before it makes sure that the thresholds start a line of their own after
    // other output.
    EXPECT_EQ(run.out.find("\nthresholds=") != std::string::npos, test_case.report)
        << test_case.name << run.out;
  }
}

}  // namespace
