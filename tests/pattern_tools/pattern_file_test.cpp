/*
 * Writes pattern files with the tools and reads them back three ways: as raw bytes, through the
 * program running on the test machine, and through the tools' own reader. The program opens by
 * bare name what the tests write under the fixture's directory, so both sides work on the same
 * files. The failure cases check the exact error and then list the directory, so that a stray or
 * damaged file shows as well as a wrong message.
 */
#include "pattern_tools/pattern_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "block_stream/wav_files.h"
#include "pattern_tools/pattern_maker.h"
#include "patterns/pattern_files.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"
#include "support/result_checks.h"
#include "test_sounds.h"

namespace pattern_tools {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Stream buffer iterators take each byte as it is, where formatted reading would skip whitespace
// values. A file that cannot be opened gives an empty vector.
Bytes file_bytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary, closed at the end of the statement, so the bytes are in the file on
// return. An existing file is truncated first.
void put_file(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Sorted, because directory iteration has no set order. Hidden names are listed too, so a leftover
// temporary file would show.
std::vector<std::string> entries(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Two blocks of sound go in and one block of samples comes out.
kernels::PatternSamples made_samples() {
  auto made = make_pattern(pattern_testing::murmur(2 * kernels::BlockSamples), std::nullopt);
  EXPECT_TRUE(made.ok());
  return made->samples;
}

using PatternFileTest = testing_support::MachineTest;

// The program takes the made file in place of one it recorded: valid, its samples read into
// pattern_buffer, and its header the program's own to the byte.
TEST_F(PatternFileTest, TheProgramTakesTheMadeFileAsItsOwn) {
  const kernels::PatternSamples samples = made_samples();
  ASSERT_TRUE(testing_support::done(
      write_pattern_file((directory / "pattern2.wav").string(), samples, false)));
  const Bytes bytes = file_bytes(directory / "pattern2.wav");
  // A 44-byte header and 18,432 samples of one byte each. Stopping here on a wrong size also keeps
  // the header comparison below within the bytes read.
  ASSERT_EQ(bytes.size(), 18'476u);
  EXPECT_TRUE(
      std::equal(state::WavHeaderTemplate.begin(), state::WavHeaderTemplate.end(), bytes.begin()));
  bool valid = false;
  std::uint8_t present = 0;
  kernels::PatternSamples read{};
  // Results are copied into locals inside the run and checked after it. The availability bits are
  // read only once they have been refreshed.
  run_program([&] {
    valid = patterns::pattern_file_valid("pattern2.wav");
    patterns::read_pattern_file("pattern2.wav");
    std::copy(state::app().pattern_buffer().begin(), state::app().pattern_buffer().end(),
              read.begin());
    patterns::refresh_pattern_availability();
    present = state::app().menu.patterns_present;
  });
  EXPECT_TRUE(valid);
  EXPECT_EQ(read, samples);
  // Bit 1 stands for pattern2.wav, the only pattern file there at this point; pattern3.wav is
  // written further down.
  EXPECT_EQ(present, 0b010);
  // A file the program records is the same bytes.
  Bytes recorded;
  // The program's writer is given only a name, so the samples must be in pattern_buffer before the
  // call.
  run_program([&] {
    std::copy(samples.begin(), samples.end(), state::app().pattern_buffer().begin());
    patterns::write_pattern_file("pattern3.wav");
  });
  EXPECT_EQ(file_bytes(directory / "pattern3.wav"), bytes);
  // And the reader of the tools takes it back.
  auto back = block_stream::read_pattern_file((directory / "pattern2.wav").string());
  ASSERT_TRUE(back.ok()) << back.error();
  EXPECT_EQ(*back, samples);
}

TEST_F(PatternFileTest, AnExistingFileIsReplacedOnlyWhenAskedAndNeverHalfWritten) {
  const std::filesystem::path path = directory / "pattern1.wav";
  // Neither the size nor the content of a pattern file, so a refused write that touched it would
  // show.
  const Bytes old(500, 0x11);
  put_file(path, old);
  const kernels::PatternSamples samples = made_samples();
  EXPECT_TRUE(testing_support::failed_with(write_pattern_file(path.string(), samples, false),
                                           path.string() + " exists; --force replaces it"));
  EXPECT_EQ(file_bytes(path), old);
  EXPECT_EQ(entries(directory), std::vector<std::string>{"pattern1.wav"});
  EXPECT_TRUE(testing_support::done(write_pattern_file(path.string(), samples, true)));
  const Bytes bytes = file_bytes(path);
  // The size must go from 500 to that of a whole pattern file before the samples can be compared
  // from byte 44, behind the header.
  ASSERT_EQ(bytes.size(), block_stream::PatternFileBytes);
  EXPECT_TRUE(std::equal(samples.begin(), samples.end(), bytes.begin() + 44));
  EXPECT_EQ(entries(directory), std::vector<std::string>{"pattern1.wav"});
  // A new file is put in place without leaving the one it was written as.
  EXPECT_TRUE(testing_support::done(
      write_pattern_file((directory / "pattern2.wav").string(), samples, false)));
  EXPECT_EQ(entries(directory), (std::vector<std::string>{"pattern1.wav", "pattern2.wav"}));
  EXPECT_EQ(file_bytes(directory / "pattern2.wav"), bytes);
  // With the permissions any new file gets, not those of a temporary file.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  struct stat status {};
  ASSERT_EQ(::stat((directory / "pattern2.wav").c_str(), &status), 0);
  // The mask drops the file type bits from st_mode. With a umask of 022, for example, the expected
  // mode is 0644.
  EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST_F(PatternFileTest, AMissingDirectoryFailsWithOneLineAndLeavesNothing) {
  const std::string path = (directory / "missing" / "pattern1.wav").string();
  // The message names the path asked for, whatever file the writer tried to create first.
  EXPECT_TRUE(testing_support::failed_with(write_pattern_file(path, made_samples(), false),
                                           "cannot write " + path + ": No such file or directory"));
  // Empty also means that the missing directory was not created on the way.
  EXPECT_TRUE(entries(directory).empty());
}

TEST_F(PatternFileTest, TheReaderTakesExactlyThePatternFileSize) {
  // One byte below and one above the 18,476 accepted, to pin the limit from both sides.
  put_file(directory / "short.wav", Bytes(18'475, 0x80));
  put_file(directory / "long.wav", Bytes(18'477, 0x80));
  std::filesystem::create_directory(directory / "folder.wav");
  struct Case {
    const char* name;
    std::string error;
  };
  // The directory must be reported as one and not by a size; absent.wav is deliberately never
  // created.
  const Case cases[] = {
      {"short.wav", "is not a pattern file: it has 18475 bytes, a pattern file has exactly 18476"},
      {"long.wav", "is not a pattern file: it has 18477 bytes, a pattern file has exactly 18476"},
      {"folder.wav", "is not a pattern file: it is a directory"},
      {"absent.wav", "No such file or directory"},
  };
  for (const Case& c : cases) {
    auto read = block_stream::read_pattern_file((directory / c.name).string());
    ASSERT_FALSE(read.ok()) << c.name;
    // Only part of the message is looked for, which leaves the text around it free.
    EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
  }
}

}  // namespace
}  // namespace pattern_tools
