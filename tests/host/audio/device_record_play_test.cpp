// The whole program in real time with the CD input and the output on SDL devices of the disk
// driver: RECORD captures the device's samples bit for bit, and PLAY sends the pattern to the
// playback device unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "sound_files.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using testing_support::read_bytes;
using testing_support::ScratchDirectory;
using testing_support::write_bytes;

// The samples follow the 44 bytes of a plain WAV header, one byte each. 18432 of them are three
// seconds at the card's 6144 samples a second.
constexpr std::size_t HeaderBytes = 44;
constexpr std::size_t PatternSamples = 18432;

bool contains(const std::vector<std::uint8_t>& haystack, const std::vector<std::uint8_t>& needle) {
  return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
         haystack.end();
}

TEST(DeviceRecordPlay, RecordCapturesTheDeviceAndPlayReachesTheDevice) {
  const ScratchDirectory scratch;
  std::mt19937 generator(5);
  std::uniform_int_distribution<int> byte(0, 255);
  std::vector<std::uint8_t> heard(40 * 6144);
  for (std::uint8_t& sample : heard) {
    sample = static_cast<std::uint8_t>(byte(generator));
  }
  write_bytes(scratch.file("cd.raw"), heard);
  const std::string_view keys =
      "wait 3\nkey Space\nwait 0.5\nkey Down\nwait 0.3\nkey Enter\nwait 8\n"
      "key Down\nwait 0.3\nkey Enter\nwait 6\nkey Esc\nwait 0.3\nkey Enter\n";
  write_bytes(scratch.file("keys.txt"), std::vector<std::uint8_t>(keys.begin(), keys.end()));
  const std::string command =
      "cd '" + scratch.file("") + "' && SDL_AUDIODRIVER=disk" + " SDL_DISKAUDIOFILEIN='" +
      scratch.file("cd.raw") + "'" + " SDL_DISKAUDIOFILE='" + scratch.file("out.raw") + "' '" +
      QUORVEL_PROGRAM + "' --frontend=headless --clock=real" +
      " --cd=device --line-in=silence --mic=silence --output=device" + " --keys=keys.txt 2>err.txt";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "EXIT from the menu";

  const std::vector<std::uint8_t> file = read_bytes(scratch.file("pattern1.wav"));
  ASSERT_EQ(file.size(), HeaderBytes + PatternSamples);
  const std::vector<std::uint8_t> pattern(file.begin() + HeaderBytes, file.end());
  const auto recorded = std::search(heard.begin(), heard.end(), pattern.begin(), pattern.end());
  ASSERT_NE(recorded, heard.end()) << "the pattern is not a stretch of what the device gave";
  // The CD passes through to the output while it is recorded, within a fraction of a second of
  // the card; PLAY comes seconds after the recording's end, and is looked for only there.
  const std::vector<std::uint8_t> out = read_bytes(scratch.file("out.raw"));
  const std::size_t recording_end =
      static_cast<std::size_t>(recorded - heard.begin()) + PatternSamples;
  ASSERT_GT(out.size(), recording_end);
  EXPECT_TRUE(
      contains({out.begin() + static_cast<std::ptrdiff_t>(recording_end), out.end()}, pattern))
      << "PLAY did not reach the playback device unchanged";
}

}  // namespace
