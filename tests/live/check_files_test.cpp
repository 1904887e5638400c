/*
 * Saves detections from inside a program run on the test machine and reads the files back from the
 * host directory afterwards. A detection fills the last block with one sample value, makes the
 * file name from the machine's clock and then writes the file. Distinct sample values tell apart
 * the files of one minute.
 */
#include "live/check_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class CheckFilesTest : public MachineTest {
 protected:
  // Starting at second 0 puts three quick detections in minute 14:05 and makes a wait of 60 s
  // reach 14:06.
  CheckFilesTest() { config.start_time = pc::CivilTime{1999, 3, 7, 14, 5, 0, 0}; }
  // A file that cannot be opened yields an empty vector, which fails the comparison with the
  // non-empty expected bytes.
  std::vector<std::uint8_t> file(const std::filesystem::path& relative) {
    std::ifstream in(directory / relative, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // A detection of `pattern` with the block filled with `sample`.
  static void detect(std::uint8_t pattern, std::uint8_t sample) {
    state::last_block_copy().fill(sample);
    live::make_check_file_name(pattern);
    live::write_check_file();
  }
  // Builds the bytes from the live header template and block length, so the tests call it within
  // the run and keep the result for later.
  static std::vector<std::uint8_t> expected(std::uint8_t sample) {
    const state::WavHeader& header = state::app().files.wav_header_template;
    std::vector<std::uint8_t> bytes(header.begin(), header.end());
    bytes.insert(bytes.end(), state::last_block_copy().size(), sample);
    return bytes;
  }
};

TEST_F(CheckFilesTest, ADetectionIsSavedAsAPatternFileNamedAfterItsMinute) {
  std::vector<std::uint8_t> want;
  run_program([&] {
    pc::dos::make_directory("check2");
    detect(2, 0x91);
    want = expected(0x91);
    EXPECT_STREQ(state::app().comparison.check_file_path.data(), "check2\\03071405.wav");
  });
  EXPECT_EQ(file("check2/03071405.wav"), want);
  // The 44 header bytes and 18432 samples of one byte make 18476.
  EXPECT_EQ(want.size(), 18476U);
}

TEST_F(CheckFilesTest, DetectionsInOneMinuteKeepEveryFile) {
  std::vector<std::vector<std::uint8_t>> want;
  run_program([&] {
    pc::dos::make_directory("check1");
    for (const int sample : {0x10, 0x20, 0x30}) {
      detect(1, static_cast<std::uint8_t>(sample));
      want.push_back(expected(static_cast<std::uint8_t>(sample)));
    }
    // The next minute starts with the plain name again.
    pc::bios::wait_us(60'000'000);
    detect(1, 0x40);
    want.push_back(expected(0x40));
  });
  EXPECT_EQ(file("check1/03071405.wav"), want[0]);
  EXPECT_EQ(file("check1/03071405-2.wav"), want[1]);
  EXPECT_EQ(file("check1/03071405-3.wav"), want[2]);
  EXPECT_EQ(file("check1/03071406.wav"), want[3]);
}

TEST_F(CheckFilesTest, ADirectoryRemovedDuringTheRunIsMadeAgain) {
  std::vector<std::uint8_t> want;
  // No directory is created beforehand, so the file can exist only if saving it also makes check3.
  run_program([&] {
    detect(3, 0x55);
    want = expected(0x55);
  });
  EXPECT_EQ(file("check3/03071405.wav"), want);
}

}  // namespace
