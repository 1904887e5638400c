// quorvel-scan --calibrate on the same background whole and cut into many recordings, made of
// real sounds: Debian's sound-theme-freedesktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "scan/scan_report.h"
#include "scan_runs.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"
#include "theme_sounds.h"

namespace {

using scan_testing::fields_of;
using scan_testing::ScanRun;
using testing_support::Bytes;
using testing_support::lines_of;

constexpr std::size_t Block = kernels::BlockSamples;
// An hour: enough background that the 35 blocks more that the cut leaves out of the count
// do not move a tail's extrapolation by themselves.
constexpr std::size_t BackgroundBlocks = 1200;
constexpr std::size_t Pieces = 36;

std::vector<unsigned> thresholds_of(const ScanRun& run) {
  const std::vector<std::string> lines = lines_of(run.out);
  std::vector<unsigned> thresholds;
  if (lines.empty() || !lines.back().starts_with("thresholds=")) {
    return thresholds;
  }
  for (const std::string& field : fields_of(lines.back().substr(11))) {
    thresholds.push_back(static_cast<unsigned>(std::stoul(field)));
  }
  return thresholds;
}

// Each recording's first block is compared after the noise history, which no later block is:
// a background cut into many recordings has as many such blocks, which the calibration leaves
// out, so that the cut changes nothing but the blocks counted. The pieces end at block
// boundaries, so that every other block is the same block as in the whole.
TEST(CalibrationOfCutBackground, GivesTheWholesThresholdsWithinOneStep) {
  const std::vector<std::string> pattern_sounds = {"phone-incoming-call", "service-login",
                                                   "trash-empty"};
  const std::vector<scan_testing::Sound> others = scan_testing::theme_sounds(pattern_sounds);
  ASSERT_GT(others.size(), 10u) << "sound-theme-freedesktop is missing from "
                                << scan_testing::ThemeDirectory;
  testing_support::ScratchDirectory directory;
  std::string patterns;
  for (const std::string& name : pattern_sounds) {
    const scan_testing::Sound sound = scan_testing::theme_sound(name);
    ASSERT_FALSE(sound.empty()) << name;
    patterns +=
        " -p " + directory.write(name + ".wav",
                                 testing_support::wav_file(scan_testing::looped_pattern(sound)));
  }
  const Bytes background = scan_testing::theme_background(others, BackgroundBlocks * Block, 4);
  std::filesystem::create_directory(directory.path() / "whole");
  std::filesystem::create_directory(directory.path() / "pieces");
  directory.write("whole/background.wav", testing_support::wav_file(background));
  for (std::size_t piece = 0; piece < Pieces; ++piece) {
    const auto first = static_cast<std::ptrdiff_t>(piece * BackgroundBlocks / Pieces * Block);
    const auto end = static_cast<std::ptrdiff_t>((piece + 1) * BackgroundBlocks / Pieces * Block);
    directory.write(
        "pieces/" + std::to_string(100 + piece) + ".wav",
        testing_support::wav_file(Bytes(background.begin() + first, background.begin() + end)));
  }

  const ScanRun whole =
      scan_testing::run_scan(directory.path(), "--calibrate" + patterns + " whole");
  const ScanRun pieces =
      scan_testing::run_scan(directory.path(), "--calibrate" + patterns + " pieces");
  ASSERT_EQ(whole.status, 0) << whole.err;
  ASSERT_EQ(pieces.status, 0) << pieces.err;
  // Every recording's first block left out, and said so.
  EXPECT_NE(whole.out.find(scan::grouped(BackgroundBlocks - 1) +
                           " blocks, 1 hour of sound\nfirst block left out: "),
            std::string::npos)
      << whole.out;
  EXPECT_NE(pieces.out.find(scan::grouped(BackgroundBlocks - Pieces) +
                            " blocks, 0.97 hours of sound\nfirst block of each of 36 "
                            "recordings left out: "),
            std::string::npos)
      << pieces.out;
  const std::vector<unsigned> from_whole = thresholds_of(whole);
  const std::vector<unsigned> from_pieces = thresholds_of(pieces);
  ASSERT_EQ(from_whole.size(), pattern_sounds.size()) << whole.out;
  ASSERT_EQ(from_pieces.size(), pattern_sounds.size()) << pieces.out;
  for (std::size_t pattern = 0; pattern < pattern_sounds.size(); ++pattern) {
    EXPECT_LE(std::max(from_whole[pattern], from_pieces[pattern]) -
                  std::min(from_whole[pattern], from_pieces[pattern]),
              1u)
        << pattern_sounds[pattern] << ": " << from_whole[pattern] << " whole, "
        << from_pieces[pattern] << " in pieces\n"
        << whole.out << pieces.out;
  }
}

}  // namespace
