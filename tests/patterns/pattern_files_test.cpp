/*
 * Checks how pattern files are written, read, validated and counted, with the host's real files in
 * a test directory. A test puts files there, runs the pattern functions inside run_program, and
 * compares what is left on disk or in the program's state. The pattern buffer in state::app()
 * links the two sides: writing takes its samples from there and reading puts them there. Samples
 * come from seeded noise, so a test can build the expected bytes again from the seed alone.
 * Several tests make a write fail and require that the old file survives with no temporary file
 * beside it.
 */
#include "patterns/pattern_files.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "pc/services.h"
#include "state/app_state.h"
#include "support/fake_audio.h"
#include "support/limited_disk.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

// A 44-byte WAV header and 3 s of 8-bit samples at 6144 Hz: 18,476 bytes.
constexpr std::size_t PatternFileBytes = 44 + 18432;

// The header expected in each written file, numbers low byte first. The RIFF size is 0x4824 =
// 18,468, the file without its first 8 bytes; the rate is 0x1800 = 6144, and the data size is
// 0x4800 = 18,432. Mono at 8 bits makes the byte rate equal to the sample rate.
const std::vector<std::uint8_t> Header{'R', 'I', 'F', 'F',  0x24, 0x48, 0,   0,    'W',  'A', 'V',
                                       'E', 'f', 'm', 't',  ' ',  0x10, 0,   0,    0,    1,   0,
                                       1,   0,   0,   0x18, 0,    0,    0,   0x18, 0,    0,   1,
                                       0,   8,   0,   'd',  'a',  't',  'a', 0,    0x48, 0,   0};

// Adds helpers for the numbered pattern files and the pattern buffer to the machine fixture. A
// seed stands for a pattern's content: the same seed must give the same samples in pattern_file
// and fill_pattern_buffer, or the comparisons mean nothing.
class PatternFilesTest : public MachineTest {
 protected:
  std::filesystem::path file(int pattern) const {
    return directory / ("pattern" + std::to_string(pattern) + ".wav");
  }
  // Opening truncates an existing file, and the temporary stream closes at the end of the
  // statement, so the bytes are on disk before the program looks at them.
  void put_file(int pattern, const std::vector<std::uint8_t>& bytes) const {
    std::ofstream(file(pattern), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
  }
  // A missing file gives an empty vector, which equals no pattern, so a comparison with
  // pattern_file also proves that the file exists.
  std::vector<std::uint8_t> file_bytes(int pattern) const {
    std::ifstream in(file(pattern), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  static std::vector<std::uint8_t> pattern_file(std::uint32_t seed) {
    std::vector<std::uint8_t> bytes = Header;
    const std::vector<std::uint8_t> samples = testing_support::noise_samples(18432, seed);
    bytes.insert(bytes.end(), samples.begin(), samples.end());
    return bytes;
  }
  // The tests call this inside run_program, where they also do their other work on state::app().
  static void fill_pattern_buffer(std::uint32_t seed) {
    const std::vector<std::uint8_t> samples = testing_support::noise_samples(18432, seed);
    std::copy(samples.begin(), samples.end(), state::app().pattern_buffer().begin());
  }
  // Sorted, because a directory is listed in no fixed order. Comparing the whole list also catches
  // temporary files whose names a test does not know.
  std::vector<std::string> directory_entries() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(PatternFilesTest, WrittenFileIsTheTemplateFollowedByPatternBuffer) {
  run_program([] {
    fill_pattern_buffer(3);
    patterns::write_pattern_file("pattern2.wav");
  });
  EXPECT_EQ(file_bytes(2), pattern_file(3));
  EXPECT_EQ(directory_entries(), std::vector<std::string>{"pattern2.wav"});
}

TEST_F(PatternFilesTest, RewritingReplacesTheOldFileCompletely) {
  // The old file is 30,000 bytes long. Writing 18,476 bytes over it without cutting it would leave
  // 11,524 old bytes at the end, and the comparison would fail.
  put_file(2, std::vector<std::uint8_t>(30000, 0x11));  // longer than a pattern
  run_program([] {
    fill_pattern_buffer(4);
    patterns::write_pattern_file("pattern2.wav");
  });
  EXPECT_EQ(file_bytes(2), pattern_file(4));
}

TEST_F(PatternFilesTest, FilesOfTwoPatternsDifferOnlyInTheirSamples) {
  run_program([] {
    fill_pattern_buffer(5);
    patterns::write_pattern_file("pattern1.wav");
    fill_pattern_buffer(6);
    patterns::write_pattern_file("pattern3.wav");
  });
  const std::vector<std::uint8_t> one = file_bytes(1);
  const std::vector<std::uint8_t> three = file_bytes(3);
  // The sizes are asserted first, since the comparison of the headers reads 44 bytes from both
  // files.
  ASSERT_EQ(one.size(), PatternFileBytes);
  ASSERT_EQ(three.size(), PatternFileBytes);
  EXPECT_TRUE(std::equal(one.begin(), one.begin() + 44, three.begin()));
  EXPECT_NE(one, three);
}

// A disk that fills part way through: the old pattern stays as it was, no stray file is left.
TEST_F(PatternFilesTest, WriteThatStopsShortKeepsTheOldPattern) {
  // The room runs out at each kind of place: before the first byte, inside the header, right after
  // it, after one sample, in the middle of the samples, and one byte before the end.
  const std::uint64_t budgets[] = {0, 10, 44, 45, 44 + 9000, PatternFileBytes - 1};
  const auto disk = std::make_shared<testing_support::LimitedDisk>();
  config.disk_space = disk;
  run_program([&] {
    fill_pattern_buffer(9);
    for (const std::uint64_t budget : budgets) {
      SCOPED_TRACE("bytes the disk takes: " + std::to_string(budget));
      // The old pattern is put back in each round, so a round that damages it cannot spoil the
      // next. The limit is set only around the write under test.
      put_file(2, pattern_file(8));
      disk->set_room(budget);
      patterns::write_pattern_file("pattern2.wav");
      disk->set_room(std::nullopt);
      EXPECT_EQ(file_bytes(2), pattern_file(8));
      EXPECT_EQ(directory_entries(), std::vector<std::string>{"pattern2.wav"});
    }
  });
}

TEST_F(PatternFilesTest, WriteThatCannotCreateItsFileKeepsTheOldPattern) {
  put_file(1, pattern_file(10));
  // A directory at the temporary name keeps the file from being created there. The write must then
  // give up and not fall back to writing over the pattern itself.
  std::filesystem::create_directory(directory / "pattern1.tmp");
  run_program([] {
    fill_pattern_buffer(11);
    patterns::write_pattern_file("pattern1.wav");
  });
  EXPECT_EQ(file_bytes(1), pattern_file(10));
}

// Something other than a file at the pattern's name or its temporary name: the pattern is
// absent (or the old one stays), and nothing waits for a FIFO's other end.
TEST_F(PatternFilesTest, AFifoIsNoPatternAndNoPlaceToWriteOne) {
  ASSERT_EQ(::mkfifo(file(2).c_str(), 0644), 0);
  put_file(3, pattern_file(16));
  ASSERT_EQ(::mkfifo((directory / "pattern3.tmp").c_str(), 0644), 0);
  // Starts as true, so the false expected below can only come from the call.
  bool valid = true;
  run_program([&] {
    valid = patterns::pattern_file_valid("pattern2.wav");
    fill_pattern_buffer(17);
    patterns::read_pattern_file("pattern2.wav");
    patterns::write_pattern_file("pattern3.wav");
  });
  EXPECT_FALSE(valid);
  EXPECT_EQ(file_bytes(3), pattern_file(16));
  // The FIFO must still be there: reading and validating may not remove or replace it.
  EXPECT_TRUE(std::filesystem::is_fifo(file(2)));
}

// RECORD under a small file-size limit (ulimit -f): the write fails like a full disk, the
// process goes on, the old pattern stays and no temporary file is left. The death test's child
// runs the test in a folder of its own, so it checks the folder itself and says what it found
// in its exit status.
TEST_F(PatternFilesTest, WritePastTheFileSizeLimitKeepsTheOldPattern) {
  // In this style the child runs the test again from its start in a fresh process, so put_file
  // above happens in the child too, before the limit is set.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  put_file(1, pattern_file(18));
  const auto record_under_limit = [this] {
    // 10,240 bytes take the header and part of the samples but not all 18,476, so the write stops
    // midway. The limit is set inside the lambda, which runs only in the child; the hard limit
    // could not be raised again in the test process.
    const rlimit limit{10'240, 10'240};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    run_program([] {
      fill_pattern_buffer(19);
      patterns::write_pattern_file("pattern1.wav");
    });
    const bool kept = file_bytes(1) == pattern_file(18);
    const bool alone = directory_entries() == std::vector<std::string>{"pattern1.wav"};
    // The two findings add up as bits, so each exit status from 0 to 3 names one combination.
    // std::_Exit leaves at once, without running destructors or exit handlers.
    std::_Exit((kept ? 0 : 1) + (alone ? 0 : 2));
  };
  EXPECT_EXIT(record_under_limit(), ::testing::ExitedWithCode(0), "")
      << "1: the old pattern changed; 2: another file was left; 3: both";
}

// Three header fields are changed: channels at byte 22, bits at 34, and the low byte of the rate
// at 24, which turns 6144 into 0x1844 = 6212. The samples must arrive unchanged, with no
// conversion and no refusal.
TEST_F(PatternFilesTest, ReadTakesTheSamplesWhateverTheHeaderSays) {
  std::vector<std::uint8_t> bytes = pattern_file(12);
  bytes[22] = 2;     // stereo
  bytes[34] = 16;    // 16-bit
  bytes[24] = 0x44;  // another rate
  put_file(3, bytes);
  std::vector<std::uint8_t> read;
  run_program([&] {
    patterns::read_pattern_file("pattern3.wav");
    read.assign(state::app().pattern_buffer().begin(), state::app().pattern_buffer().end());
  });
  EXPECT_EQ(read, testing_support::noise_samples(18432, 12));
}

// The file has only 1000 samples after its header. These replace the first 1000 in the buffer, and
// the other 17,432 stay from seed 14. The expectation relies on a short run of noise being the
// beginning of a longer one from the same seed.
TEST_F(PatternFilesTest, ShortReadLeavesTheRestOfPatternBuffer) {
  std::vector<std::uint8_t> bytes = pattern_file(13);
  bytes.resize(44 + 1000);
  put_file(1, bytes);
  std::vector<std::uint8_t> read;
  run_program([&] {
    fill_pattern_buffer(14);
    patterns::read_pattern_file("pattern1.wav");
    read.assign(state::app().pattern_buffer().begin(), state::app().pattern_buffer().end());
  });
  std::vector<std::uint8_t> expected = testing_support::noise_samples(18432, 14);
  const std::vector<std::uint8_t> head = testing_support::noise_samples(1000, 13);
  std::copy(head.begin(), head.end(), expected.begin());
  EXPECT_EQ(read, expected);
}

TEST_F(PatternFilesTest, ReadOfAMissingFileChangesNothing) {
  std::vector<std::uint8_t> read;
  run_program([&] {
    // The buffer is filled first so that clearing it would show as a change.
    fill_pattern_buffer(15);
    patterns::read_pattern_file("pattern2.wav");
    read.assign(state::app().pattern_buffer().begin(), state::app().pattern_buffer().end());
  });
  EXPECT_EQ(read, testing_support::noise_samples(18432, 15));
}

TEST_F(PatternFilesTest, OnlyAFileOfExactlyAPatternsSizeIsValid) {
  // The sizes lie around the one that counts: empty, header only, one byte less, one more, and
  // double. The last would pass if the size were cut to 32 bits.
  const struct {
    std::optional<std::uintmax_t> size;  // nothing: no file
    bool valid;
  } cases[] = {{std::nullopt, false},
               {0, false},
               {44, false},
               {18475, false},
               {18476, true},
               {18477, false},
               {2 * 18476, false},
               {(std::uintmax_t{1} << 32) + 18476, false}};  // the size's low 32 bits match
  run_program([&] {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.size ? std::to_string(*c.size) : "no file");
      std::filesystem::remove(file(1));
      if (c.size) {
        // Creates the empty file, because resize_file needs one that exists. The file has no
        // header at all, so the size alone decides.
        std::ofstream(file(1)).close();
        std::filesystem::resize_file(file(1), *c.size);  // sparse
      }
      EXPECT_EQ(patterns::pattern_file_valid("pattern1.wav"), c.valid);
    }
  });
}

TEST_F(PatternFilesTest, AvailabilityFollowsTheFilesAndOnlyEverDropsSelections) {
  // Pattern k has bit k - 1 in both masks. In the fourth case files 1 and 3 are right and file 2
  // is a byte short, so present is 1 + 4 = 5 and the mask 7 becomes 7 & 5 = 5. In the sixth only
  // pattern 3 exists and only 1 and 2 were selected, so 3 & 4 leaves nothing.
  const struct {
    std::size_t sizes[3];  // 0: no file
    std::uint8_t mask_before;
    std::uint8_t present;
    std::uint8_t mask_after;
  } cases[] = {
      {{0, 0, 0}, 7, 0, 0},
      {{PatternFileBytes, PatternFileBytes, PatternFileBytes}, 7, 7, 7},
      {{PatternFileBytes, PatternFileBytes, PatternFileBytes}, 2, 7, 2},  // not re-selected
      {{PatternFileBytes, 18475, PatternFileBytes}, 7, 5, 5},
      {{18477, PatternFileBytes, 0}, 7, 2, 2},
      {{0, 0, PatternFileBytes}, 3, 4, 0},
      {{PatternFileBytes, 0, 0}, 6, 1, 0},
  };
  run_program([&] {
    state::AppState& app = state::app();
    for (const auto& c : cases) {
      SCOPED_TRACE("mask before " + std::to_string(c.mask_before) + ", present " +
                   std::to_string(c.present));
      for (int k = 1; k <= 3; ++k) {
        std::filesystem::remove(file(k));
        if (c.sizes[k - 1] != 0) {
          put_file(k, std::vector<std::uint8_t>(c.sizes[k - 1], 0x80));
        }
      }
      // Cleared, so that the bits checked below come from this refresh and not from the case
      // before.
      app.menu.patterns_present = 0;
      app.menu.comparison_mask = c.mask_before;
      patterns::refresh_pattern_availability();
      EXPECT_EQ(app.menu.patterns_present, c.present);
      EXPECT_EQ(app.menu.comparison_mask, c.mask_after);
    }
  });
}

TEST_F(PatternFilesTest, EveryFileOperationClosesItsFile) {
  put_file(1, pattern_file(16));
  run_program([] {
    // More calls than DOS has handles: a leaked handle would make the later ones fail.
    for (int i = 0; i < 20; ++i) {
      patterns::read_pattern_file("pattern1.wav");
      EXPECT_TRUE(patterns::pattern_file_valid("pattern1.wav"));
      patterns::write_pattern_file("pattern2.wav");
    }
  });
  // The buffer is filled only by reading pattern1.wav, so equal bytes show that the reads and
  // writes still worked in the last of the 60 calls.
  EXPECT_EQ(file_bytes(2), pattern_file(16));
}

}  // namespace
