/*
 * Checks the two ways a WAV file is read. A recording is parsed chunk by chunk from bytes in
 * memory, so "r.wav" is only the name its messages carry, while a pattern file is read from disk
 * and judged by its size alone. Samples that count upwards show a wrong offset at once, and
 * refusals are compared by their whole message, so a change of wording has to be made here too.
 */
#include "scan/wav_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>

#include "scan_files.h"

namespace scan {
namespace {

using scan_testing::Bytes;
using scan_testing::wav_file;

// Counts 3, 4, ... 255 and wraps to 0 at sample 253, so neighbouring samples always differ and a
// shift by one byte shows.
Bytes counting_samples(std::size_t count) {
  Bytes samples(count);
  std::iota(samples.begin(), samples.end(), std::uint8_t{3});
  return samples;
}

TEST(ReadRecording, TakesTheSamplesOfTheDataChunk) {
  const Bytes samples = counting_samples(1001);
  auto read = recording_samples(wav_file(samples), "r.wav");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, samples);
}

TEST(ReadRecording, SkipsOtherChunksAndTheirPadding) {
  const Bytes samples = counting_samples(300);
  Bytes file = wav_file(samples);
  // A LIST chunk of odd length, padded to even, between the format and the data.
  const Bytes list = {'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
  // Offset 36 is where the data chunk starts: 12 bytes of RIFF header, then 8 + 16 of format
  // chunk. The inserted chunk takes 8 + 3 + 1 bytes; a reader that left out the padding byte would
  // look for the next chunk one byte early.
  file.insert(file.begin() + 36, list.begin(), list.end());
  auto read = recording_samples(file, "r.wav");
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(*read, samples);
}

struct MalformedRecording {
  const char* name;
  Bytes file;
  const char* error;
};

// Drops the end of a file while its header still announces the full length.
Bytes cut(Bytes bytes, std::size_t length) {
  bytes.resize(length);
  return bytes;
}

// Removes bytes 12 to 35, the whole format chunk, so that the data chunk directly follows "WAVE".
Bytes without_format_chunk() {
  Bytes file = wav_file(counting_samples(10));
  file.erase(file.begin() + 12, file.begin() + 36);
  return file;
}

TEST(ReadRecording, RefusesWhatItCannotSearch) {
  const Bytes samples = counting_samples(100);
  // The cuts count from the 44-byte header: 44 + 60 leaves 60 of the 100 samples, 36 ends just
  // before the data chunk, and 30 leaves 10 of the format chunk's 16 bytes.
  const MalformedRecording cases[] = {
      {"empty", {}, "r.wav is not a WAV file"},
      {"not RIFF", cut(counting_samples(200), 200), "r.wav is not a WAV file"},
      {"16-bit", wav_file(samples, 1, 6144, 16),
       "r.wav is PCM, 16-bit, mono, 6144 Hz: only 8-bit unsigned mono PCM at 6144 Hz can be "
       "searched so far"},
      {"stereo", wav_file(samples, 2),
       "r.wav is PCM, 8-bit, 2 channels, 6144 Hz: only 8-bit unsigned mono PCM at 6144 Hz can be "
       "searched so far"},
      {"another rate", wav_file(samples, 1, 8000),
       "r.wav is PCM, 8-bit, mono, 8000 Hz: only 8-bit unsigned mono PCM at 6144 Hz can be "
       "searched so far"},
      {"floating point", wav_file(samples, 1, 6144, 8, 3),
       "r.wav is format 3, 8-bit, mono, 6144 Hz: only 8-bit unsigned mono PCM at 6144 Hz can be "
       "searched so far"},
      {"data cut short", cut(wav_file(samples), 44 + 60),
       "r.wav is cut short: its data chunk announces 100 bytes, the file holds 60"},
      {"no data chunk", cut(wav_file(samples), 36),
       "r.wav is not a WAV file: it has no data chunk"},
      {"format chunk cut", cut(wav_file(samples), 30),
       "r.wav is not a WAV file: its format chunk is too short"},
      {"no format chunk", without_format_chunk(),
       "r.wav is not a WAV file: no format chunk before its data"},
  };
  for (const MalformedRecording& test_case : cases) {
    auto read = recording_samples(test_case.file, "r.wav");
    // Ends the whole test at the first file accepted, as there is no error to compare then; the
    // cases after it do not run.
    ASSERT_FALSE(read) << test_case.name;
    EXPECT_EQ(read.error(), test_case.error) << test_case.name;
  }
}

TEST(ReadPatternFile, TakesTheSamplesFromOffset44WhateverTheHeaderSays) {
  const scan_testing::ScratchDirectory directory;
  const Bytes samples = counting_samples(kernels::BlockSamples);
  // A stereo 16-bit header: the size alone makes a pattern file.
  auto read = read_pattern_file(directory.write("p.wav", wav_file(samples, 2, 44100, 16)));
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(std::equal(read->begin(), read->end(), samples.begin()));
}

TEST(ReadPatternFile, RefusesEveryOtherSize) {
  const scan_testing::ScratchDirectory directory;
  // One sample to either side of the right size: 18,431 + 44 = 18,475 bytes and 18,433 + 44 =
  // 18,477.
  for (const std::size_t samples : {kernels::BlockSamples - 1, kernels::BlockSamples + 1}) {
    const std::string path = directory.write("p.wav", wav_file(counting_samples(samples)));
    auto read = read_pattern_file(path);
    ASSERT_FALSE(read) << samples;
    EXPECT_EQ(read.error(), path + " is not a pattern file: it has " +
                                std::to_string(samples + 44) +
                                " bytes, a pattern file has exactly 18476");
  }
  // The directory exists and only the file does not, so the message gives the system's reason
  // instead of a size.
  const std::string missing = (directory.path() / "missing.wav").string();
  EXPECT_EQ(read_pattern_file(missing).error(),
            "cannot read " + missing + ": No such file or directory");
}

}  // namespace
}  // namespace scan
