/*
 * Plays short unsigned 8-bit recordings through two inputs, one fed from memory and one from a WAV
 * file, and compares the samples read back with the expected run. One table of looped and unlooped
 * results drives both inputs, which holds them to the same behaviour at the end of a recording.
 * The reads go through a helper that joins them, so the expected values do not depend on where one
 * read stops and the next begins. The last test removes files from the disk during playback.
 */
#include "host/audio/sound_file_input.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <filesystem>
#include <vector>

#include "host/audio/sample_buffer_input.h"
#include "sound_files.h"
#include "support/scratch_directory.h"
#include "support/test_recordings.h"

namespace {

using testing_support::ScratchDirectory;

std::vector<std::uint8_t> played(pc::AudioInput& input, std::initializer_list<std::size_t> reads) {
  std::vector<std::uint8_t> got;
  for (const std::size_t size : reads) {
    std::vector<std::uint8_t> chunk(size);
    EXPECT_EQ(input.read(chunk), size);  // the machine's clock paces it: always full
    got.insert(got.end(), chunk.begin(), chunk.end());
  }
  return got;
}

struct LoopCase {
  bool loop;
  std::vector<std::uint8_t> expected;
};

// Twelve samples from a recording of five: unlooped, seven samples of 0x80, the midpoint of
// unsigned 8-bit sound, fill the rest; looped, two full passes and two samples of a third.
const LoopCase LoopCases[] = {
    {false, {1, 2, 3, 4, 5, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80}},
    {true, {1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2}},
};

// Reads of odd sizes cross the end inside a read.
TEST(SampleBufferInput, PlaysToTheEndThenSilenceOrFromTheStartAgain) {
  const auto samples =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3, 4, 5});
  for (const LoopCase& c : LoopCases) {
    host::SampleBufferInput input(samples, c.loop);
    EXPECT_FALSE(input.self_paced());
    EXPECT_EQ(played(input, {3, 4, 5}), c.expected) << "loop " << c.loop;
  }
  // An empty buffer is silence, looped or not.
  host::SampleBufferInput empty(std::make_shared<const std::vector<std::uint8_t>>(), true);
  EXPECT_EQ(played(empty, {4}), std::vector<std::uint8_t>(4, 0x80));
}

TEST(SoundFileInput, PlaysToTheEndThenSilenceOrFromTheStartAgain) {
  ScratchDirectory scratch;
  scratch.write("five.wav", testing_support::wav_file(std::vector<std::uint8_t>{1, 2, 3, 4, 5}));
  scratch.write("empty.wav", testing_support::wav_file({}));
  for (const LoopCase& c : LoopCases) {
    auto input = host::SoundFileInput::open(scratch.file("five.wav"), c.loop);
    ASSERT_TRUE(input) << input.error();
    EXPECT_FALSE((*input)->self_paced());
    EXPECT_EQ(played(**input, {3, 4, 5}), c.expected) << "loop " << c.loop;
    // The twelve samples already read leave a looped input at 12 % 5 = 2, so it goes on with the
    // third sample, 3; an unlooped one stays silent.
    const std::vector<std::uint8_t> next =
        c.loop ? std::vector<std::uint8_t>{3, 4, 5, 1, 2} : std::vector<std::uint8_t>(5, 0x80);
    EXPECT_EQ(played(**input, {5}), next);
    auto empty = host::SoundFileInput::open(scratch.file("empty.wav"), c.loop);
    ASSERT_TRUE(empty) << empty.error();
    // A looped file without samples has nothing to go round to, and must still fill both reads.
    EXPECT_EQ(played(**empty, {4, 4}), std::vector<std::uint8_t>(8, 0x80)) << "loop " << c.loop;
  }
}

// A file deleted while it plays: a short one is held after its first pass and goes round from
// memory; a long one is opened again each time round, so it falls silent at its end.
TEST(SoundFileInput, ALoopedFileDeletedWhileItPlays) {
  ScratchDirectory scratch;
  scratch.write("three.wav", testing_support::wav_file(std::vector<std::uint8_t>{7, 8, 9}));
  auto short_input = host::SoundFileInput::open(scratch.file("three.wav"), true);
  ASSERT_TRUE(short_input) << short_input.error();
  std::filesystem::remove(scratch.file("three.wav"));
  EXPECT_EQ(played(**short_input, {4, 4}), (std::vector<std::uint8_t>{7, 8, 9, 7, 8, 9, 7, 8}));

  // Ten samples over the limit make the file too long to be held in memory.
  const std::size_t long_samples = host::SoundFileInput::HeldSamplesMost + 10;
  scratch.write("long.wav",
                testing_support::wav_file(std::vector<std::uint8_t>(long_samples, 0x33)));
  auto long_input = host::SoundFileInput::open(scratch.file("long.wav"), true);
  ASSERT_TRUE(long_input) << long_input.error();
  // Stops two samples before the end, so that the read of five after the removal gets those two
  // and then three of silence.
  std::vector<std::uint8_t> most(long_samples - 2);
  (*long_input)->read(most);
  std::filesystem::remove(scratch.file("long.wav"));
  EXPECT_EQ(played(**long_input, {5}), (std::vector<std::uint8_t>{0x33, 0x33, 0x80, 0x80, 0x80}));
}

}  // namespace
