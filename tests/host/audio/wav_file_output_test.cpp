#include "host/audio/wav_file_output.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <sstream>

#include "sound_files.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using testing_support::read_bytes;
using testing_support::ScratchDirectory;

std::uint32_t little_endian(const std::vector<std::uint8_t>& bytes, std::size_t at, int size) {
  std::uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) {
    value = value << 8 | bytes.at(at + static_cast<std::size_t>(i));
  }
  return value;
}

std::string tag(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return {bytes.begin() + static_cast<std::ptrdiff_t>(at),
          bytes.begin() + static_cast<std::ptrdiff_t>(at + 4)};
}

// Checks a RIFF WAVE file chunk by chunk and returns the samples of its data chunk.
std::vector<std::uint8_t> card_wav_samples(const std::vector<std::uint8_t>& file) {
  EXPECT_EQ(tag(file, 0), "RIFF");
  EXPECT_EQ(little_endian(file, 4, 4), file.size() - 8);
  EXPECT_EQ(tag(file, 8), "WAVE");
  bool format_seen = false;
  for (std::size_t at = 12; at + 8 <= file.size();) {
    const std::uint32_t size = little_endian(file, at + 4, 4);
    if (tag(file, at) == "fmt ") {
      format_seen = true;
      EXPECT_EQ(little_endian(file, at + 8, 2), 1u);      // PCM
      EXPECT_EQ(little_endian(file, at + 10, 2), 1u);     // mono
      EXPECT_EQ(little_endian(file, at + 12, 4), 6144u);  // samples a second
      EXPECT_EQ(little_endian(file, at + 16, 4), 6144u);  // bytes a second
      EXPECT_EQ(little_endian(file, at + 20, 2), 1u);     // bytes a frame
      EXPECT_EQ(little_endian(file, at + 22, 2), 8u);     // bits a sample
    } else if (tag(file, at) == "data") {
      EXPECT_TRUE(format_seen);
      EXPECT_EQ(at + 8 + size, file.size());
      return {file.begin() + static_cast<std::ptrdiff_t>(at + 8), file.end()};
    }
    at += 8 + size + size % 2;
  }
  ADD_FAILURE() << "no data chunk";
  return {};
}

std::vector<std::uint8_t> some_samples() {
  std::vector<std::uint8_t> samples(1000);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    samples[i] = static_cast<std::uint8_t>(i * 13 % 256);
  }
  return samples;
}

// Whether the program ends through finish() or the output is simply dropped, the file is a
// complete WAV holding the samples as written.
TEST(WavFileOutput, FileHoldsEverySampleWithAFinishedHeader) {
  for (const bool finish_explicitly : {true, false}) {
    ScratchDirectory scratch;
    std::ostringstream problems;
    const std::vector<std::uint8_t> samples = some_samples();
    {
      auto output = host::WavFileOutput::create(scratch.file("out.wav"), problems);
      ASSERT_TRUE(output.ok()) << output.error();
      EXPECT_FALSE(output.value()->self_paced());
      const auto all = std::span(samples);
      EXPECT_EQ(output.value()->write(all.first(300)), 300u);
      EXPECT_EQ(output.value()->write({}), 0u);
      EXPECT_EQ(output.value()->write(all.subspan(300)), 700u);
      if (finish_explicitly) {
        output.value()->finish();
        output.value()->finish();  // the machine and the destructor may both finish it
      }
    }
    EXPECT_EQ(card_wav_samples(read_bytes(scratch.file("out.wav"))), samples);
    EXPECT_EQ(problems.str(), "");
  }
}

TEST(WavFileOutput, FileThatCannotBeCreatedIsAnError) {
  std::ostringstream problems;
  const std::string path = "/nonexistent-directory/out.wav";
  const auto output = host::WavFileOutput::create(path, problems);
  ASSERT_FALSE(output.ok());
  EXPECT_EQ(output.error().rfind("cannot create the sound file " + path + ": ", 0), 0u)
      << output.error();
}

// A full disk, played by a file-size limit: tests run as root, so permissions would not stop
// the writes.
TEST(WavFileOutput, WriteFailureIsReportedOnceAndTheProgramGoesOn) {
  ScratchDirectory scratch;
  std::ostringstream problems;
  auto output = host::WavFileOutput::create(scratch.file("out.wav"), problems);
  ASSERT_TRUE(output.ok()) << output.error();
  const auto previous_handler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit previous_limit{};
  getrlimit(RLIMIT_FSIZE, &previous_limit);
  rlimit limit = previous_limit;
  limit.rlim_cur = 2000;
  setrlimit(RLIMIT_FSIZE, &limit);
  const std::vector<std::uint8_t> samples = some_samples();
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(output.value()->write(samples), samples.size());
  }
  setrlimit(RLIMIT_FSIZE, &previous_limit);
  std::signal(SIGXFSZ, previous_handler);
  output.value()->finish();

  const std::string report = problems.str();
  EXPECT_EQ(
      report.rfind("quorvel: writing the sound file " + scratch.file("out.wav") + " failed: ", 0),
      0u)
      << report;
  EXPECT_EQ(std::count(report.begin(), report.end(), '\n'), 1);
  // What reached the disk stays a complete file.
  const std::vector<std::uint8_t> kept = card_wav_samples(read_bytes(scratch.file("out.wav")));
  EXPECT_GE(kept.size(), samples.size());
  for (std::size_t i = 0; i < kept.size(); ++i) {
    ASSERT_EQ(kept[i], samples[i % samples.size()]) << i;
  }
}

}  // namespace
