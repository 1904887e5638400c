// The scanner with more patterns than the table has columns for: a library of them by name, the
// long form of its outputs, thresholds by name, and the pattern lists it refuses.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "placed_patterns.h"
#include "scan_runs.h"
#include "support/json_lines.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"

namespace {

using scan_testing::ScanRun;
using testing_support::Bytes;
using testing_support::lines_of;

// One sample is one byte in these files, so a block's samples and a pattern's bytes are counted
// alike.
constexpr std::size_t Block = kernels::BlockSamples;
constexpr std::size_t LibraryPatterns = 100;
// Has to stay small enough that the last placed pattern is still in the library. With 10 placed
// the step is 10 and the last index is 9 * 10 + 3 = 93; with 50 the step would be 2 and the last
// index 49 * 2 + 3 = 101, past the 100 patterns.
constexpr std::size_t PlacedPatterns = 10;
// 32 blocks. The last occurrence starts in block 29 and ends in block 30, counted from 1, so two
// blocks of plain noise follow it. Fewer than 30 blocks would make the fixture's copy run past the
// end of the recording.
constexpr std::size_t RecordingBlocks = 3 * PlacedPatterns + 2;

// The name of the library's pattern `index`, which is also its file's stem: the directory's
// order is the patterns' order.
std::string pattern_name(std::size_t index) {
  // Three digits with leading zeros keep the order by name equal to the order by index up to p999,
  // the largest index used here. An index of 1000 would give p1000, which sorts between p100 and
  // p101.
  char name[16];
  std::snprintf(name, sizeof name, "p%03zu", index);
  return name;
}

// The library's pattern that lies in the recording at the placed one `placed`, spread over it.
std::size_t placed_pattern(std::size_t placed) {
  // Gives 3, 13, 23 and so on up to 93. None is the first or last pattern of the library, so a
  // result that merely names an end of the list cannot pass.
  return placed * (LibraryPatterns / PlacedPatterns) + 3;
}

// Each placed pattern starts 5,000 samples into a block, three blocks after the one before.
std::int64_t placed_start(std::size_t placed) {
  // Counted in samples from the start of the recording: the first is at 18,432 + 5,000 = 23,432.
  // The offset makes each occurrence straddle two blocks, and the step of three blocks leaves a
  // gap, so no two occurrences share a block.
  return static_cast<std::int64_t>((3 * placed + 1) * Block + 5'000);
}

// GoogleTest builds a new fixture for each test, so each one starts with its own directory holding
// the library and the recording, and may add files without disturbing the others.
class ScanManyPatterns : public ::testing::Test {
 protected:
  ScanManyPatterns() {
    std::filesystem::create_directory(directory_.path() / "library");
    std::vector<Bytes> patterns;
    for (std::size_t pattern = 0; pattern < LibraryPatterns; ++pattern) {
      // The seed is the index plus one, so each pattern has a seed of its own and a run can be
      // repeated exactly.
      patterns.push_back(block_stream_testing::loud_noise(static_cast<std::uint32_t>(pattern + 1)));
      directory_.write("library/" + pattern_name(pattern) + ".wav",
                       testing_support::wav_file(patterns.back()));
    }
    // A background close about 0x80, the middle of unsigned 8-bit audio, which the loud patterns
    // then overwrite in place.
    Bytes recording = testing_support::noise(RecordingBlocks * Block, 99, 0x80 - 2, 0x80 + 2);
    for (std::size_t placed = 0; placed < PlacedPatterns; ++placed) {
      // The patterns are kept in memory for this copy, so the recording holds the very bytes that
      // went into the library's files.
      const Bytes& pattern = patterns[placed_pattern(placed)];
      std::copy(pattern.begin(), pattern.end(), recording.begin() + placed_start(placed));
    }
    directory_.write("recording.wav", testing_support::wav_file(recording));
  }

  // Paths in the arguments are relative to the scratch directory, which is why the expected
  // messages can spell out library/p000.wav whatever the directory is called.
  ScanRun scan(const std::string& arguments) const {
    return scan_testing::run_scan(directory_.path(), arguments);
  }

  // As a member it exists before the constructor's body writes into it, and its files go when the
  // fixture does.
  testing_support::ScratchDirectory directory_;
};

// Every placed pattern is found by its name at its start, and nothing else is: in the events,
// in the table of detections, in the CSV's line per block and pattern and in the summary.
TEST_F(ScanManyPatterns, EachPlacedPatternIsFoundByNameAtItsStartAndNothingElse) {
  const ScanRun events = scan("--format=jsonl -p library recording.wav");
  ASSERT_EQ(events.status, 0) << events.err;
  const std::vector<nlohmann::json> found = testing_support::json_lines(events.out);
  // Checked with ASSERT because the loop indexes the events; an extra event fails here too, which
  // is the "nothing else" half of the test.
  ASSERT_EQ(found.size(), PlacedPatterns) << events.out;
  for (std::size_t placed = 0; placed < PlacedPatterns; ++placed) {
    EXPECT_EQ(found[placed].at("pattern_name"), pattern_name(placed_pattern(placed)));
    // The number counts from 1 while the name counts from 0: the first placed pattern is p003 and
    // has number 4.
    EXPECT_EQ(found[placed].at("pattern"), placed_pattern(placed) + 1);
    EXPECT_EQ(found[placed].at("start_sample"), placed_start(placed));
  }

  const ScanRun table = scan("-p library recording.wav");
  ASSERT_EQ(table.status, 0) << table.err;
  const std::vector<std::string> lines = lines_of(table.out);
  // A header, 10 detections and 100 summary lines make 111 at the least. The largest index used
  // below is 15, so this also guards the indexing.
  ASSERT_GE(lines.size(), 1 + PlacedPatterns + LibraryPatterns);
  EXPECT_EQ(lines[0], " block    start_s  pattern         coincidence");
  for (std::size_t placed = 0; placed < PlacedPatterns; ++placed) {
    // The block that completes the occurrence detects it.
    std::istringstream line(lines[1 + placed]);
    // Reading by words passes over the padding between columns. The start time is read only to
    // reach the name after it.
    std::size_t block = 0;
    std::string start_s;
    std::string name;
    std::string coincidence;
    line >> block >> start_s >> name >> coincidence;
    // The first occurrence starts 5,000 samples into block 2 and ends 5,000 samples into block 3,
    // so its row is that of block 3; the last one's is block 30.
    EXPECT_EQ(block, 3 * placed + 3) << lines[1 + placed];
    EXPECT_EQ(name, pattern_name(placed_pattern(placed))) << lines[1 + placed];
    EXPECT_TRUE(coincidence.ends_with('*')) << lines[1 + placed];
  }
  const std::string& first_summary = lines[1 + PlacedPatterns + 1];
  EXPECT_EQ(first_summary, "pattern p000 (library/p000.wav): 0 detections at threshold 27");
  EXPECT_EQ(lines[1 + PlacedPatterns + 1 + placed_pattern(0)],
            "pattern p003 (library/p003.wav): 1 detection at threshold 27");

  const ScanRun csv = scan("--csv -p library recording.wav");
  ASSERT_EQ(csv.status, 0) << csv.err;
  const std::vector<std::string> rows = lines_of(csv.out);
  // 32 blocks of 100 patterns are 3,200 rows, and the header makes 3,201.
  ASSERT_EQ(rows.size(), 1 + RecordingBlocks * LibraryPatterns);
  EXPECT_EQ(rows[0], "block,start_s,pattern,c,sum,min,max");
  std::size_t detections = 0;
  for (std::size_t row = 1; row < rows.size(); ++row) {
    const std::vector<std::string> fields = scan_testing::fields_of(rows[row]);
    ASSERT_EQ(fields.size(), 7u) << rows[row];
    // Rows go through all patterns of a block before the next block: row 100 is block 1 with p099,
    // and row 101 is block 2 with p000.
    EXPECT_EQ(fields[0], std::to_string((row - 1) / LibraryPatterns + 1)) << rows[row];
    EXPECT_EQ(fields[2], pattern_name((row - 1) % LibraryPatterns)) << rows[row];
    // Column c is held against the default threshold of 27. A total of exactly 10 means that an
    // occurrence reaches it in one block only, though it touches two, and that no other pattern
    // does.
    detections += std::stoul(fields[3]) >= 27 ? 1 : 0;
  }
  EXPECT_EQ(detections, PlacedPatterns);
}

// A thousand patterns are taken, named and compared (a short recording keeps it quick).
TEST_F(ScanManyPatterns, AThousandPatternsAreScanned) {
  // A directory apart from the fixture's library, whose 100 patterns would otherwise share their
  // names with the first 100 here.
  std::filesystem::create_directory(directory_.path() / "thousand");
  for (std::size_t pattern = 0; pattern < 1000; ++pattern) {
    directory_.write("thousand/" + pattern_name(pattern) + ".wav",
                     testing_support::wav_file(block_stream_testing::loud_noise(
                         static_cast<std::uint32_t>(pattern + 1))));
  }
  directory_.write("short.wav", testing_support::wav_file(testing_support::noise(2 * Block, 7)));
  const ScanRun run = scan("--csv -j2 -p thousand short.wav");
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> rows = lines_of(run.out);
  ASSERT_EQ(rows.size(), 1 + 2 * 1000u);
  // The last row shows that the order holds with two jobs: block 2, starting 18,432 samples or 3
  // seconds in, and the last pattern. The twelve characters stop before the compared values.
  EXPECT_EQ(rows.back().substr(0, 12), "2,3.000,p999");
}

// --thresholds gives each pattern its own by name, whatever the file's order; a pattern the file
// leaves out has the default and a name of no pattern is passed over, each told. What
// --calibrate-output writes is such a file.
TEST_F(ScanManyPatterns, ThresholdsAreTakenByName) {
  // Four of the placed patterns, named anew.
  const std::string patterns =
      "-p a=library/p003.wav -p b=library/p013.wav -p c=library/p023.wav "
      "-p d=library/p033.wav ";
  // `found` holds the names that must be detected and `notes` the whole of standard error, so an
  // unexpected note fails a case as much as a missing one.
  struct Case {
    const char* name;
    std::string file;
    std::set<std::string> found;
    std::string notes;
  };
  // A threshold of 99 silences a pattern that the default would find, so the names left show which
  // line of the file reached which pattern. Unlisted patterns are told first, in the order of the
  // patterns, then the names that match none.
  const Case cases[] = {
      {"in another order, one out of reach", "d 27\nc 27\nb 99\na 27\n", {"a", "c", "d"}, ""},
      {"comments, blank lines and blanks about the name",
       "# by name\n\n  c\t 99 \na 99\nb 0\nd 99\n",
       {"b"},
       ""},
      {"left out, and a name of no pattern",
       "a 99\nzz 5\n",
       {"b", "c", "d"},
       "quorvel-scan: the pattern b is not in thresholds.txt: threshold 27\n"
       "quorvel-scan: the pattern c is not in thresholds.txt: threshold 27\n"
       "quorvel-scan: the pattern d is not in thresholds.txt: threshold 27\n"
       "quorvel-scan: thresholds.txt names zz, which is no pattern of this run: passed over\n"},
  };
  for (const Case& test_case : cases) {
    testing_support::write_text(directory_.file("thresholds.txt"), test_case.file);
    const ScanRun run =
        scan("-q --format=jsonl --thresholds=thresholds.txt " + patterns + "recording.wav");
    ASSERT_EQ(run.status, 0) << test_case.name << ": " << run.err;
    // A set, since a pattern at threshold 0 may be reported in more than one block while only its
    // name matters here.
    std::set<std::string> found;
    for (const nlohmann::json& event : testing_support::json_lines(run.out)) {
      found.insert(event.at("pattern_name").get<std::string>());
    }
    EXPECT_EQ(found, test_case.found) << test_case.name;
    EXPECT_EQ(run.err, test_case.notes) << test_case.name;
  }

  const ScanRun calibration =
      scan("--calibrate --calibrate-output=calibrated.txt " + patterns + "recording.wav");
  ASSERT_EQ(calibration.status, 0) << calibration.err;
  const std::vector<std::string> written =
      lines_of(testing_support::read_text(directory_.file("calibrated.txt")));
  // One comment line and one line for each of the four patterns.
  ASSERT_EQ(written.size(), 5u);
  EXPECT_EQ(written[0], "# thresholds by pattern name");
  const std::string suggested = lines_of(calibration.out).back();  // thresholds=T1,T2,T3,T4
  std::string from_file = "thresholds=";
  for (std::size_t pattern = 0; pattern < 4; ++pattern) {
    const std::string& line = written[1 + pattern];
    // Picks the expected name and its blank from the string, as "c " at offset 4 for pattern 2.
    // The names must stay one letter long, for the threshold is taken from the third character on.
    ASSERT_EQ(line.substr(0, 2), std::string("a b c d ").substr(2 * pattern, 2)) << line;
    from_file += pattern > 0 ? "," : "";
    from_file += line.substr(2);
  }
  EXPECT_EQ(from_file, suggested);
  // Reading the written file back without a note shows that its names match all four patterns and
  // that its first line passes as a comment.
  const ScanRun scanned = scan("-q --thresholds=calibrated.txt " + patterns + "recording.wav");
  EXPECT_EQ(scanned.status, 0);
  EXPECT_EQ(scanned.err, "");
}

struct RefusedList {
  const char* name;
  std::string arguments;
  std::string error;
};

// A pattern list that cannot be taken is one line and status 2, before anything is scanned.
TEST_F(ScanManyPatterns, PatternListsThatCannotBeTakenAreOneLine) {
  std::filesystem::create_directory(directory_.path() / "mixed");
  std::filesystem::create_directory(directory_.path() / "empty");
  std::filesystem::copy_file(directory_.path() / "library/p000.wav",
                             directory_.path() / "mixed/p000.wav");
  directory_.write("mixed/notes.txt", Bytes(5, 'x'));
  testing_support::write_text(directory_.file("bad.txt"), "p000 27\np001 x\n");
  testing_support::write_text(directory_.file("twice.txt"), "p000 27\np000 30\n");
  // A pattern file is 18,476 bytes: a 44-byte header and one block of 18,432 samples. The case
  // with mixed/p000.wav names the file and not its directory, so the notes.txt beside it does not
  // come into play. Lines of a thresholds file are counted from 1, comments aside from these two
  // files.
  const RefusedList cases[] = {
      {"a file in the directory that is not a pattern", "-p mixed recording.wav",
       "quorvel-scan: mixed/notes.txt is not a pattern file: it has 5 bytes, a pattern file has "
       "exactly 18476 (quorvel-pattern make makes one from a sound)\n"},
      {"two named alike", "-p a=library/p000.wav -p a=library/p001.wav recording.wav",
       "quorvel-scan: two patterns are named a (library/p000.wav and library/p001.wav): name one "
       "of them with --pattern=NAME=FILE\n"},
      {"one stem in a directory and beside it", "-p library -p mixed/p000.wav recording.wav",
       "quorvel-scan: two patterns are named p000 (library/p000.wav and mixed/p000.wav): name one "
       "of them with --pattern=NAME=FILE\n"},
      {"an empty name", "-p =library/p000.wav recording.wav",
       "quorvel-scan: --pattern =library/p000.wav has an empty name before its =\n"},
      {"a missing file", "-p library -p missing.wav recording.wav",
       "quorvel-scan: cannot read missing.wav: No such file or directory\n"},
      {"an empty directory", "-p library -p empty recording.wav",
       "quorvel-scan: empty holds no pattern files\n"},
      {"thresholds for some", "--threshold=20,30 -p library recording.wav",
       "quorvel-scan: --threshold gives 2 thresholds for 100 patterns: give one for all or one per "
       "pattern\n"},
      {"no thresholds file", "--thresholds=none.txt -p library recording.wav",
       "quorvel-scan: cannot read the thresholds in none.txt\n"},
      {"a thresholds line of no threshold", "--thresholds=bad.txt -p library recording.wav",
       "quorvel-scan: bad.txt line 2 is not NAME THRESHOLD (a threshold from 0 to 99)\n"},
      {"a pattern's threshold twice", "--thresholds=twice.txt -p library recording.wav",
       "quorvel-scan: twice.txt line 2 names the pattern p000 a second time\n"},
  };
  for (const RefusedList& test_case : cases) {
    const ScanRun run = scan(test_case.arguments);
    EXPECT_EQ(run.status, 2) << test_case.name;
    EXPECT_EQ(run.err, test_case.error) << test_case.name;
    // Empty output, without even the table's header, shows that the list was refused before any
    // result was begun.
    EXPECT_EQ(run.out, "") << test_case.name;
  }
}

}  // namespace
