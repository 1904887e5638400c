/*
 * Checks reading a pattern from a path: 18476 bytes, 44 of header and 18432 of samples, give the
 * samples back, and the other inputs tried give an error whose whole text is compared. The inputs
 * are written into a scratch directory that each test makes for itself. A FIFO has its own test,
 * because its reader depends on another thread and on a time limit.
 */
#include "block_stream/wav_files.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <thread>

#include "support/scratch_directory.h"
#include "support/test_recordings.h"

namespace block_stream {
namespace {

using testing_support::Bytes;
using testing_support::wav_file;

// Samples 3, 4, 5 and so on, going from 255 back to 0. Neighbours differ, so samples taken one
// byte too early or too late would not compare equal.
Bytes counting_samples(std::size_t count) {
  Bytes samples(count);
  std::iota(samples.begin(), samples.end(), std::uint8_t{3});
  return samples;
}

TEST(ReadPatternFile, TakesTheSamplesFromOffset44WhateverTheHeaderSays) {
  const testing_support::ScratchDirectory directory;
  const Bytes samples = counting_samples(kernels::BlockSamples);
  // A stereo 16-bit header: the size alone makes a pattern file.
  auto read = read_pattern_file(directory.write("p.wav", wav_file(samples, 2, 44100, 16)));
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(std::equal(read->begin(), read->end(), samples.begin()));
}

TEST(ReadPatternFile, RefusesEveryOtherSize) {
  const testing_support::ScratchDirectory directory;
  // One sample either side of the right size: 18431 + 44 = 18475 bytes and 18433 + 44 = 18477.
  for (const std::size_t samples : {kernels::BlockSamples - 1, kernels::BlockSamples + 1}) {
    const std::string path = directory.write("p.wav", wav_file(counting_samples(samples)));
    auto read = read_pattern_file(path);
    ASSERT_FALSE(read) << samples;
    EXPECT_EQ(read.error(), path + " is not a pattern file: it has " +
                                std::to_string(samples + 44) +
                                " bytes, a pattern file has exactly 18476 (quorvel-pattern make "
                                "makes one from a sound)");
  }
  const std::string missing = (directory.path() / "missing.wav").string();
  EXPECT_EQ(read_pattern_file(missing).error(),
            "cannot read " + missing + ": No such file or directory");
  // Neither a directory nor an endless device is read whole.
  EXPECT_EQ(read_pattern_file(directory.path().string()).error(),
            directory.path().string() + " is not a pattern file: it is a directory");
  // The device never reaches an end, so the message can give no byte count and says "more"
  // instead.
  EXPECT_EQ(read_pattern_file("/dev/zero").error(),
            "/dev/zero is not a pattern file: it has more bytes, a pattern file has exactly 18476 "
            "(quorvel-pattern make makes one from a sound)");
}

// A FIFO is read once its writer has written, and refused, saying so, when none writes in time.
TEST(ReadPatternFile, AFifoIsReadFromItsWriterOrRefusedInTime) {
  const testing_support::ScratchDirectory directory;
  const std::string fifo = (directory.path() / "pattern.fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer has the FIFO open, so only the limit of 200 ms ends this call.
  EXPECT_EQ(read_pattern_file(fifo, std::chrono::milliseconds(200)).error(),
            "cannot read " + fifo + ": no writer wrote to the FIFO within 0.2 s");
  const Bytes samples = counting_samples(kernels::BlockSamples);
  const Bytes file = wav_file(samples);
  // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a thread of its
  // own.
  std::thread writer([&] {
    const int descriptor = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(::write(descriptor, file.data(), file.size()), static_cast<ssize_t>(file.size()));
    ::close(descriptor);
  });
  auto read = read_pattern_file(fifo);
  // Joined before the assertion: a failed ASSERT returns at once, and destroying a thread that is
  // still joinable ends the whole program.
  writer.join();
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(std::equal(read->begin(), read->end(), samples.begin()));
}

}  // namespace
}  // namespace block_stream
