#include "live/check_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/limited_disk.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class CheckFilesTest : public MachineTest {
 protected:
  CheckFilesTest() { config.start_time = pc::CivilTime{1999, 3, 7, 14, 5, 0, 0}; }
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
  std::vector<std::string> entries(const char* folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory / folder)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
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

// A disk that fills during a check file: no file of 0 bytes or cut short is left under any
// name, no temporary file either, the check file of the same minute from before stays, and the
// host is told once that a check file could not be saved. With room for the whole file, it is
// saved.
TEST_F(CheckFilesTest, AFullDiskLeavesNoShortCheckFileAndIsTold) {
  const auto disk = std::make_shared<testing_support::LimitedDisk>();
  std::vector<std::string> told;
  config.disk_space = disk;
  config.disk_notices = [&told](const std::string& line) { told.push_back(line); };
  const std::uint64_t rooms[] = {0, 10, 44, 45, 16'384, 18'475};
  std::vector<std::uint8_t> earlier;
  std::vector<std::uint8_t> saved;
  run_program([&] {
    pc::dos::make_directory("check2");
    detect(2, 0x11);
    earlier = expected(0x11);
    for (const std::uint64_t room : rooms) {
      SCOPED_TRACE("bytes the disk takes: " + std::to_string(room));
      disk->set_room(room);
      detect(2, 0x22);
      EXPECT_EQ(entries("check2"), std::vector<std::string>{"03071405.wav"});
    }
    disk->set_room(18'476);
    detect(2, 0x33);
    saved = expected(0x33);
  });
  EXPECT_EQ(file("check2/03071405.wav"), earlier);
  EXPECT_EQ(file("check2/03071405-2.wav"), saved);
  EXPECT_EQ(entries("check2"), (std::vector<std::string>{"03071405-2.wav", "03071405.wav"}));
  EXPECT_EQ(told, std::vector<std::string>{"the PC's file check2/03071405-2.tmp could not be "
                                           "saved: No space left on device"});
}

// The same under the host's file-size limit (ulimit -f 32: 16,384 bytes), where a check file
// used to stop at 16,384 of its 18,476 bytes. The death test's child runs the test in a folder
// of its own, so it checks the folder itself and says what it found in its exit status.
TEST_F(CheckFilesTest, PastTheFileSizeLimitNoCheckFileIsLeftCut) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const auto detect_under_limit = [this] {
    const rlimit limit{16'384, 16'384};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::vector<std::string> told;
    config.disk_notices = [&told](const std::string& line) { told.push_back(line); };
    run_program([] {
      pc::dos::make_directory("check1");
      detect(1, 0x44);
    });
    const std::vector<std::string> expected_told{
        "the PC's file check1/03071405.tmp could not be saved: File too large"};
    std::_Exit((entries("check1").empty() ? 0 : 1) + (told == expected_told ? 0 : 2));
  };
  EXPECT_EXIT(detect_under_limit(), ::testing::ExitedWithCode(0), "")
      << "1: a file was left in check1; 2: the host was not told; 3: both";
}

}  // namespace
