// The scanner as an operator runs it: files on disk, the program's output and exit status.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "kernels/kernel_types.h"
#include "scan_runs.h"
#include "support/json_lines.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"
#include "support/test_recordings.h"

namespace {

using scan_testing::fields_of;
using scan_testing::ScanRun;
using testing_support::Bytes;
using testing_support::lines_of;
using testing_support::read_text;
using testing_support::wav_file;

// Runs the scan program on WAV files built from seeded noise and compares its exit status, output
// streams and written files with what the pasted patterns should give. The fixture writes three
// patterns and a recording into a scratch directory; a test adds its own files and options, runs a
// scan and reads the text back. Placements ties both sides together: the recording is built from
// it and the expected blocks, samples and marks follow from it, some as literals such as 12 and
// 52. With --csv the closing summary is looked for on standard error, in the readable form on
// standard output.
constexpr std::size_t Block = kernels::BlockSamples;
// A block is 18,432 samples, 3 s at 6144 Hz. Literals such as "180.000 s", block 61 and 1107154
// frames further down depend on this count and must change with it.
constexpr std::size_t RecordingBlocks = 60;  // three minutes
// Less than one block, so these samples are reported as not compared unless --pad-last-block is
// given. The whole recording is 60 * 18,432 + 1,234 = 1,107,154 samples.
constexpr std::size_t SamplesLeft = 1234;

// One pasted copy of a pattern. The copy is a whole block long, so the offset must leave at least
// Block samples before the recording's end; nothing checks this.
struct Placement {
  std::size_t pattern;  // 0 to 2
  // Counted from zero, as start_sample is in the events; blocks are counted from one.
  std::size_t offset;   // first sample in the recording
};

// Each occurrence ends in the block that completes it, far enough from the block's edges that
// no neighbouring block sees most of it.
const Placement Placements[] = {
    {0, 10 * Block + 5'000},   // blocks 11 and 12
    {1, 30 * Block + 9'000},   // blocks 31 and 32
    {2, 45 * Block + 16'000},  // blocks 46 and 47
    {0, 50 * Block + 100},     // blocks 51 and 52
};

// The 1-based block holding the occurrence's last sample, at offset + Block - 1. For offset 10 *
// Block + 5,000 the division gives 11 and the result is 12; an occurrence starting exactly at 10 *
// Block would lie wholly in block 11.
std::size_t completing_block(const Placement& placement) {
  return (placement.offset + Block - 1) / Block + 1;
}

// The patterns laid into faint noise where Placements say.
Bytes quiet_recording(const std::vector<Bytes>& patterns) {
  Bytes samples =
      testing_support::noise(RecordingBlocks * Block + SamplesLeft, 99, 0x80 - 2, 0x80 + 2);
  for (const Placement& placement : Placements) {
    std::copy(patterns[placement.pattern].begin(), patterns[placement.pattern].end(),
              samples.begin() + static_cast<std::ptrdiff_t>(placement.offset));
  }
  return samples;
}

class ScanEndToEnd : public ::testing::Test {
 protected:
  ScanEndToEnd() {
    for (std::uint32_t pattern = 0; pattern < 3; ++pattern) {
      patterns_.push_back(testing_support::noise(Block, pattern + 1));
      pattern_paths_.push_back(directory_.write("pattern" + std::to_string(pattern + 1) + ".wav",
                                                wav_file(patterns_.back())));
    }
    recording_path_ = directory_.write("recording.wav", wav_file(quiet_recording(patterns_)));
  }

  // The feed is a shell command whose output becomes the scanner's standard input, such as "cat
  // file"; when it is empty nothing is piped in.
  ScanRun scan(const std::string& arguments, const std::string& feed = "") const {
    return scan_testing::run_scan(directory_.path(), arguments, feed);
  }

  // Ends with the recording as well, so a test only puts options in front. This is the positional
  // form: one to three patterns, then a single recording last.
  std::string all_patterns() const {
    return pattern_paths_[0] + " " + pattern_paths_[1] + " " + pattern_paths_[2] + " " +
           recording_path_;
  }

  testing_support::ScratchDirectory directory_;
  std::vector<Bytes> patterns_;
  std::vector<std::string> pattern_paths_;
  std::string recording_path_;
};

TEST_F(ScanEndToEnd, DetectsEachOccurrenceInTheBlockThatCompletesItAndNowhereElse) {
  const ScanRun run = scan("--csv --jobs=2 " + all_patterns());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), RecordingBlocks + 1);
  EXPECT_EQ(lines[0], "block,start_s,c1,sum1,min1,max1,c2,sum2,min2,max2,c3,sum3,min3,max3");
  for (std::size_t block = 1; block <= RecordingBlocks; ++block) {
    const std::vector<std::string> fields = fields_of(lines[block]);
    // Block and start, then four fields for each of three patterns: 2 + 4 * 3 = 14. Asserted,
    // because the indexing below relies on it.
    ASSERT_EQ(fields.size(), 14u) << lines[block];
    EXPECT_EQ(fields[0], std::to_string(block));
    // A block's start, not its end: block 12 starts at 3 * 11 = 33 s.
    EXPECT_EQ(fields[1], std::to_string(3 * (block - 1)) + ".000");
    for (std::size_t pattern = 0; pattern < 3; ++pattern) {
      // Looks through all placements, since pattern 0 is placed twice and must be found in both
      // block 12 and block 52.
      bool placed = false;
      for (const Placement& placement : Placements) {
        placed = placed || (placement.pattern == pattern && completing_block(placement) == block);
      }
      // The coincidence is the first of a pattern's four fields: c1, c2 and c3 are at 2, 6 and 10.
      const int coincidence = std::stoi(fields[2 + 4 * pattern]);
      // Comparing the two truth values catches both a missed occurrence and a false detection. 27
      // is the threshold the scanner uses when none is given, as its summary says.
      EXPECT_EQ(coincidence >= 27, placed)
          << "block " << block << ", pattern " << pattern + 1 << ": " << coincidence;
    }
  }
  EXPECT_NE(run.err.find("60 blocks (180.000 s of sound) compared; 1,234 samples after the last "
                         "whole block not compared"),
            std::string::npos)
      << run.err;
  // Only the first pattern is placed twice, so this count can only be right for that one.
  EXPECT_NE(run.err.find("): 2 detections at threshold 27"), std::string::npos) << run.err;
}

TEST_F(ScanEndToEnd, EveryKernelAndEveryNumberOfJobsGivesTheSameCsv) {
  // The first 14 blocks, one occurrence among them: the shifting forms are slow, above all under
  // the sanitizers, and the forms' equality on many more codes is the kernel tests' business.
  constexpr std::size_t ShortBlocks = 14;
  // The same samples as in the fixture's recording, since the seed is fixed. The occurrence in
  // blocks 11 and 12 falls inside the 14 blocks kept.
  const Bytes whole = quiet_recording(patterns_);
  const std::string recording = directory_.write(
      "short.wav", wav_file(Bytes(whole.begin(), whole.begin() + ShortBlocks * Block)));
  const std::string patterns_and_recording =
      pattern_paths_[0] + " " + pattern_paths_[1] + " " + pattern_paths_[2] + " " + recording;
  // The reference the other runs are compared with; its line count is checked so that equality is
  // not reached with an empty output.
  const ScanRun reference = scan("--csv --kernel=word64 --jobs=4 " + patterns_and_recording);
  ASSERT_EQ(reference.status, 0) << reference.err;
  EXPECT_EQ(lines_of(reference.out).size(), ShortBlocks + 1);
  // The job counts cover one thread, uneven shares and, with 16 jobs for 14 blocks, more jobs than
  // blocks. The order of the lines must not depend on which thread finishes first.
  for (const char* arguments :
       {"--kernel=fast --jobs=1", "--kernel=fast --jobs=3", "--kernel=fast --jobs=16",
        "--kernel=plain --jobs=4", "--kernel=word64 --jobs=7"}) {
    const ScanRun run = scan(std::string("--csv ") + arguments + " " + patterns_and_recording);
    ASSERT_EQ(run.status, 0) << arguments << ": " << run.err;
    EXPECT_EQ(run.out, reference.out) << arguments;
  }
  // One pattern: the plain form's own kernel.
  const std::string one_pattern = pattern_paths_[1] + " " + recording;
  const ScanRun fast = scan("--csv --kernel=fast " + one_pattern);
  const ScanRun plain = scan("--csv --kernel=plain " + one_pattern);
  EXPECT_EQ(fast.out, plain.out);
  // The statuses are not checked here, so this count is what tells two equal CSVs from two equally
  // empty outputs.
  EXPECT_EQ(lines_of(fast.out).size(), ShortBlocks + 1);
}

TEST_F(ScanEndToEnd, TheReadableFormMarksDetectionsAndEndsWithTheSummary) {
  const ScanRun run = scan("--threshold=40 " + pattern_paths_[0] + " " + recording_path_);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 1 + RecordingBlocks + 3);
  EXPECT_EQ(lines[0], " block    start_s  pattern 1");
  std::vector<std::size_t> marked;
  for (std::size_t block = 1; block <= RecordingBlocks; ++block) {
    EXPECT_EQ(lines[block].substr(0, 17),
              (std::ostringstream() << std::setw(6) << block << std::setw(11)
                                    << std::to_string(3 * (block - 1)) + ".000")
                  .str());
    if (lines[block].ends_with("*")) {
      marked.push_back(block);
    }
  }
  EXPECT_EQ(marked, (std::vector<std::size_t>{12, 52}));
  EXPECT_EQ(lines[RecordingBlocks + 2],
            "pattern 1 (" + pattern_paths_[0] + "): 2 detections at threshold 40");
  EXPECT_TRUE(lines.back().starts_with("elapsed ")) << lines.back();
}

// The readable table keeps its columns in place with spaces, but no line ends with one: not the
// heading, nor a row whose last column has no detection's mark, in any of its forms.
TEST_F(ScanEndToEnd, NoLineOfTheReadableFormEndsWithASpace) {
  const std::string several = "--threshold=40 -p " + pattern_paths_[0] + " -p " +
                              pattern_paths_[1] + " " + recording_path_ + " " + recording_path_;
  for (const std::string& arguments : {
           "--threshold=40 " + pattern_paths_[0] + " " + recording_path_,
           "--threshold=40 " + all_patterns(),
           "--threshold=40 --speed-tolerance=1 " + all_patterns(),
           several,
       }) {
    const ScanRun run = scan(arguments);
    ASSERT_EQ(run.status, 0) << arguments << ": " << run.err;
    const std::vector<std::string> lines = lines_of(run.out);
    ASSERT_GT(lines.size(), RecordingBlocks) << arguments;
    for (const std::string& line : lines) {
      EXPECT_FALSE(line.ends_with(' ')) << arguments << ": '" << line << "'";
    }
  }
}

// Each occurrence is one event at the sample where it was placed; with --every-block, each
// detecting block is an event of its own.
TEST_F(ScanEndToEnd, EventsPlaceEachOccurrenceAtItsSample) {
  const std::string events = (directory_.path() / "events.jsonl").string();
  const ScanRun run = scan("--csv --events=" + events + " " + all_patterns());
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(read_text(events));
  ASSERT_EQ(lines.size(), std::size(Placements)) << read_text(events);
  // In the order of the blocks that complete them.
  const Placement in_order[] = {Placements[0], Placements[1], Placements[2], Placements[3]};
  for (std::size_t event = 0; event < lines.size(); ++event) {
    const Placement& placement = in_order[event];
    const std::string& line = lines[event];
    const nlohmann::json parsed = nlohmann::json::parse(line);
    EXPECT_EQ(parsed.at("file"), recording_path_) << line;
    EXPECT_EQ(parsed.at("pattern"), placement.pattern + 1) << line;
    EXPECT_EQ(parsed.at("block"), completing_block(placement)) << line;
    EXPECT_EQ(parsed.at("start_sample"), placement.offset) << line;
    // Six decimals tell every sample apart.
    EXPECT_NEAR(parsed.at("start_s").get<double>(), static_cast<double>(placement.offset) / 6144,
                5e-7)
        << line;
  }
  const ScanRun every = scan("--format=jsonl --every-block --threshold=0 " + all_patterns());
  ASSERT_EQ(every.status, 0) << every.err;
  EXPECT_EQ(lines_of(every.out).size(), 3 * RecordingBlocks);
  for (const nlohmann::json& event : testing_support::json_lines(every.out)) {
    EXPECT_EQ(event.at("file"), recording_path_) << event;
  }
}

// One command line that must fail, with the exit status and the complete error text it must give.
struct FailedScan {
  const char* name;
  std::string arguments;
  int status;
  std::string error;
};

TEST_F(ScanEndToEnd, FailsWithOneLineAndItsExitStatus) {
  const Bytes silence(Block, kernels::SilenceSample);
  const std::string quiet = directory_.write("quiet.wav", wav_file(silence));
  const std::string short_file = directory_.write("short.wav", wav_file(Bytes(Block - 1, 0)));
  const std::string empty = directory_.write("empty.wav", {});
  // A recording at a rate no sound file holds, and one whose data ends before its header says.
  const std::string one_hz = directory_.write("one-hz.wav", wav_file(Bytes(2 * Block), 1, 1));
  Bytes cut_wav = wav_file(Bytes(4 * Block, 0x90));
  cut_wav.resize(cut_wav.size() - Block);
  const std::string sparse = (directory_.path() / "sparse.wav").string();
  std::filesystem::resize_file(directory_.write("sparse.wav", {}), 5ULL << 30);
  const std::string& pattern = pattern_paths_[0];
  const std::string not_sound =
      ": it is in no sound format Quorvel reads (WAV, FLAC, Ogg, Opus, MP3, AAC and more); a "
      "sound in another can be converted to one of them, with ffmpeg for instance\n";
  const FailedScan cases[] = {
      {"refused second pattern", pattern + " " + quiet + " " + recording_path_, 1,
       "quorvel-scan: pattern 2 (" + quiet +
           ") is not acceptable: it rises at only 0 of its 18432 samples (4833 needed); record "
           "it again with more volume\n"},
      {"bad option", "--jobs=none " + all_patterns(), 2,
       "quorvel-scan: --jobs wants a number from 1 to 1024, not \"none\"\n"},
      {"no recording", pattern, 2,
       "quorvel-scan: give one to three pattern files and then the recording (--help shows "
       "how)\n"},
      {"pattern of the wrong size", short_file + " " + recording_path_, 2,
       "quorvel-scan: " + short_file +
           " is not a pattern file: it has 18475 bytes, a pattern file has exactly 18476 "
           "(quorvel-pattern make makes one from a sound)\n"},
      {"directory of no sound", pattern + " " + directory_.path().string() + "/none", 2,
       "quorvel-scan: cannot read the sound file " + directory_.path().string() +
           "/none: No such file or directory\n"},
      {"/dev/zero", pattern + " /dev/zero", 2,
       "quorvel-scan: cannot read the sound file /dev/zero" + not_sound},
      {"/dev/urandom", pattern + " /dev/urandom", 2,
       "quorvel-scan: cannot read the sound file /dev/urandom" + not_sound},
      {"5 GiB sparse file", pattern + " " + sparse, 2,
       "quorvel-scan: cannot read the sound file " + sparse + not_sound},
      {"empty file", pattern + " " + empty, 2,
       "quorvel-scan: cannot read the sound file " + empty + ": it is empty\n"},
      {"1 Hz", pattern + " " + one_hz, 2,
       "quorvel-scan: the sound file " + one_hz +
           " declares 1 Hz: a sound file holds 1,000 to 768,000 Hz\n"},
      {"standard input closed early", pattern + " - < /dev/null", 2,
       "quorvel-scan: cannot read the sound file standard input: it is empty\n"},
  };
  for (const FailedScan& test_case : cases) {
    const ScanRun run = scan(test_case.arguments);
    EXPECT_EQ(run.status, test_case.status) << test_case.name;
    EXPECT_EQ(run.err, test_case.error) << test_case.name;
    EXPECT_EQ(run.out, "") << test_case.name;
  }
}

// Cut short, the blocks that were there are compared and written, and the one line says what
// happened; the status says the recording was not read whole.
TEST_F(ScanEndToEnd, ARecordingCutShortIsSearchedUpToTheCutAndFails) {
  Bytes file = wav_file(quiet_recording(patterns_));
  // Keeps the 44-byte header, 20 whole blocks and 7 samples more. The header still announces
  // 1,107,154 frames, while 20 * 18,432 + 7 = 368,647 remain.
  file.resize(44 + 20 * Block + 7);
  const std::string cut = directory_.write("cut.wav", file);
  // Through a pipe, the size on disk cannot tell: the header's count does.
  const ScanRun run = scan("--csv " + pattern_paths_[0] + " -", "cat " + cut);
  EXPECT_EQ(run.status, 2);
  // The heading and the 20 whole blocks; the 7 samples left over make no line.
  EXPECT_EQ(lines_of(run.out).size(), 1 + 20u);
  EXPECT_NE(run.err.find("quorvel-scan: the sound file standard input is cut short: it announces "
                         "1107154 frames and holds 368647\n"),
            std::string::npos)
      << run.err;
}

// A directory is searched through, in the order of the paths, and a file in it that is not
// sound is passed over; the CSV says which file each line is of, and a recording's lines
// equal those of it scanned alone.
TEST_F(ScanEndToEnd, SeveralRecordingsAndDirectoriesInOneRun) {
  const Bytes whole = quiet_recording(patterns_);
  std::filesystem::create_directories(directory_.path() / "archive" / "b");
  // 13 blocks and 5 samples, so 13 lines. The occurrence in blocks 11 and 12 lies inside this
  // part.
  const std::string first = directory_.write(
      "archive/b/z.wav", wav_file(Bytes(whole.begin(), whole.begin() + 13 * Block + 5)));
  // Blocks 14 to 20 of the whole recording, but numbered from 1 again in the CSV, since each file
  // is a recording of its own.
  const std::string second = directory_.write(
      "archive/c.wav", wav_file(Bytes(whole.begin() + 13 * Block, whole.begin() + 20 * Block)));
  directory_.write("archive/notes.txt", Bytes(300, 'x'));
  // With -p naming the patterns, the remaining arguments are all recordings or directories, so
  // more than one can be given.
  const std::string patterns = "-p " + pattern_paths_[0] + " -p " + pattern_paths_[1] + " ";
  const ScanRun run = scan("--csv -j3 " + patterns + (directory_.path() / "archive").string() +
                           " " + recording_path_);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 1 + 13 + 7 + RecordingBlocks);
  EXPECT_EQ(lines[0], "file,block,start_s,c1,sum1,min1,max1,c2,sum2,min2,max2");
  EXPECT_TRUE(lines[1].starts_with(first + ",1,0.000,")) << lines[1];
  EXPECT_TRUE(lines[14].starts_with(second + ",1,0.000,")) << lines[14];
  const std::vector<std::string> alone = lines_of(
      scan("--csv " + pattern_paths_[0] + " " + pattern_paths_[1] + " " + recording_path_).out);
  for (std::size_t block = 1; block <= RecordingBlocks; ++block) {
    // The 13 + 7 lines of the two archive files come first. Apart from the file column, a line
    // must equal the one from the separate scan.
    EXPECT_EQ(lines[20 + block], recording_path_ + "," + alone[block]);
  }
  EXPECT_NE(run.err.find("3 recordings searched; 1 files that are not sound passed over"),
            std::string::npos)
      << run.err;
}

TEST_F(ScanEndToEnd, TheLastPartialBlockIsComparedOnlyWhenAsked) {
  const ScanRun run = scan("--csv --pad-last-block " + pattern_paths_[0] + " " + recording_path_);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 1 + RecordingBlocks + 1);
  // The 1,234 samples left over become block 61, which starts at 60 * 3 = 180 s.
  EXPECT_TRUE(lines.back().starts_with("61,180.000,")) << lines.back();
  EXPECT_NE(run.err.find("0 samples after the last whole block not compared; 1 last partial block "
                         "padded with silence and compared"),
            std::string::npos)
      << run.err;
}

// The results layout: one CSV per recording, equal to the recording's own scan, and a second
// run over the same list skips what is done.
TEST_F(ScanEndToEnd, TheResultsLayoutWritesEachRecordingOnceAndResumes) {
  // The list holds just the path, without a newline at its end, so an unterminated last line must
  // be read too.
  const std::string list =
      directory_.write("list.txt", Bytes(recording_path_.begin(), recording_path_.end()));
  const std::string results = (directory_.path() / "results").string();
  const ScanRun run =
      scan("--csv --output-dir=" + results + " --files-from=" + list + " " + pattern_paths_[2]);
  ASSERT_EQ(run.status, 0) << run.err;
  // The CSV goes into the results directory and not to standard output.
  EXPECT_EQ(run.out, "");
  // The recording's full path is repeated below the results directory, with ".csv" added after its
  // own extension.
  const std::string written = read_text(results + recording_path_ + ".csv");
  EXPECT_EQ(written, scan("--csv " + pattern_paths_[2] + " " + recording_path_).out);
  // A result there is never written again: a marker put in it stays.
  std::ofstream(results + recording_path_ + ".csv") << "done\n";
  const ScanRun again =
      scan("--csv --output-dir=" + results + " --files-from=" + list + " " + pattern_paths_[2]);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.err.find("1 skipped, their results already written"), std::string::npos)
      << again.err;
  EXPECT_EQ(read_text(results + recording_path_ + ".csv"), "done\n");
}

// The picture's width and height from a PNG file's header; zero when it is not a PNG.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
  // The signature takes 8 bytes, then the first chunk's length and type take 8 more; width and
  // height fill bytes 16 to 23, hence the minimum of 24.
  if (bytes.size() < 24 || !bytes.starts_with("\x89PNG\r\n\x1a\n")) {
    return {0, 0};
  }
  const auto word = [&](std::size_t at) {
    std::uint32_t value = 0;
    for (std::size_t index = at; index < at + 4; ++index) {
      // PNG numbers have their highest byte first: 00 00 06 40 gives 6 * 256 + 64 = 1600. The cast
      // keeps bytes from 0x80 up from being sign-extended into the higher bits.
      value = value << 8 | static_cast<unsigned char>(bytes[index]);
    }
    return value;
  };
  return {word(16), word(20)};
}

// No output replaces an input, by any name, and none replaces a file that is not the scan's
// own output unless told (--force); an output of the scan's own is replaced as before. (A CSV
// of --output-dir that is there already is never written again.)
TEST_F(ScanEndToEnd, OutputsNeverReplaceInputsNorForeignFilesUnlessForced) {
  const std::string& pattern = pattern_paths_[0];
  const std::string notes = directory_.write("notes.txt", Bytes{'n', 'o', 't', 'e', '\n'});
  std::filesystem::create_symlink(recording_path_, directory_.path() / "alias.jsonl");
  std::filesystem::create_symlink(pattern, directory_.path() / "alias.png");
  struct Case {
    const char* name;
    std::string arguments;
    int status;
    std::string error;
  };
  const std::string read = " is one of the files read: it would be overwritten\n";
  const std::string foreign =
      " exists and is not such an output of quorvel-scan: --force "
      "replaces it\n";
  const Case cases[] = {
      {"events onto the recording",
       "--events=" + recording_path_ + " -p " + pattern + " " + recording_path_, 2,
       "quorvel-scan: --events \"" + recording_path_ + "\"" + read},
      {"events onto a pattern taken for a value",
       "--events " + pattern_paths_[1] + " " + pattern + " " + recording_path_, 2,
       "quorvel-scan: --events \"" + pattern_paths_[1] + "\"" + foreign},
      {"events through a link to the recording",
       "--force --events=alias.jsonl -p " + pattern + " " + recording_path_, 2,
       "quorvel-scan: --events \"alias.jsonl\"" + read},
      {"plot through a link to a pattern", "--plot=alias.png -p " + pattern + " " + recording_path_,
       2, "quorvel-scan: --plot \"alias.png\"" + read},
      {"events onto notes", "--events=" + notes + " -p " + pattern + " " + recording_path_, 2,
       "quorvel-scan: --events \"" + notes + "\"" + foreign},
  };
  for (const Case& test_case : cases) {
    const ScanRun run = scan("-q " + test_case.arguments);
    EXPECT_EQ(run.status, test_case.status) << test_case.name << ": " << run.err;
    EXPECT_EQ(run.err, test_case.error) << test_case.name;
  }
  EXPECT_EQ(testing_support::read_text(recording_path_).size(),
            44 + quiet_recording(patterns_).size());
  EXPECT_EQ(testing_support::read_text(pattern_paths_[1]).size(), 18'476U);
  EXPECT_EQ(testing_support::read_text(notes), "note\n");
  // Told, the notes are replaced; the scan's own events file is replaced without being told.
  for (const char* force : {"--force ", ""}) {
    const ScanRun run = scan(std::string("-q ") + force + "--events=" + notes + " -p " + pattern +
                             " " + recording_path_);
    EXPECT_EQ(run.status, 0) << run.err;
    const auto events = testing_support::json_lines(testing_support::read_text(notes));
    ASSERT_FALSE(events.empty()) << force;
    EXPECT_EQ(events[0].at("file"), recording_path_) << force;
  }
}

// A run that resumes (--output-dir) keeps the events of the recordings it skips, tells those of
// the recordings it reads again once, and leaves no line that a stop cut short.
TEST_F(ScanEndToEnd, AResumedScanKeepsTheEventsOfWhatItSkipsAndNoCutLine) {
  const std::string second = directory_.write("second.wav", wav_file(quiet_recording(patterns_)));
  const std::string arguments = "-q --output-dir=results --events=events.jsonl -p " +
                                pattern_paths_[0] + " -p " + pattern_paths_[1] +
                                " recording.wav second.wav";
  const ScanRun run = scan(arguments);
  ASSERT_EQ(run.status, 0) << run.err;
  const std::vector<std::string> first = lines_of(read_text(directory_.path() / "events.jsonl"));
  const auto of = [](const std::vector<std::string>& lines, const std::string& file) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
      if (nlohmann::json::parse(line).at("file") == file) {
        found.push_back(line);
      }
    }
    return found;
  };
  ASSERT_FALSE(of(first, "recording.wav").empty());
  ASSERT_FALSE(of(first, "second.wav").empty());
  // As a stop in the middle of the second recording leaves it: no CSV, a line cut short.
  std::filesystem::remove(directory_.path() / "results" / "second.wav.csv");
  std::ofstream(directory_.path() / "events.jsonl", std::ios::app)
      << "{\"file\":\"second.wav\",\"pattern\":";
  const ScanRun resumed = scan(arguments);
  ASSERT_EQ(resumed.status, 0) << resumed.err;
  const std::string text = read_text(directory_.path() / "events.jsonl");
  ASSERT_TRUE(text.ends_with("}\n"));
  const std::vector<std::string> lines = lines_of(text);
  EXPECT_EQ(of(lines, "recording.wav"), of(first, "recording.wav"));
  EXPECT_EQ(of(lines, "second.wav"), of(first, "second.wav"));
  EXPECT_EQ(lines.size(), first.size());
}

// --plot draws the timeline when the scan ends (one picture per recording, numbered when there
// are several) and is refused, with nothing scanned, when the picture could not be written.
TEST_F(ScanEndToEnd, ThePlotIsDrawnAtTheEndAndRefusedBeforeTheScan) {
  const std::string picture = (directory_.path() / "night.png").string();
  const ScanRun run = scan("--csv --plot=" + picture + " " + all_patterns());
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(lines_of(run.out).size(), RecordingBlocks + 1);
  // 1600 wide; three lanes of 150 between the title and the time axis.
  EXPECT_EQ(png_size(read_text(picture)), (std::pair<std::uint32_t, std::uint32_t>{1600, 576}));

  const std::string svg = (directory_.path() / "night.svg").string();
  ASSERT_EQ(scan("--plot=" + svg + " " + pattern_paths_[0] + " " + recording_path_).status, 0);
  EXPECT_TRUE(read_text(svg).starts_with("<?xml")) << svg;

  const std::string missing = (directory_.path() / "missing" / "night.png").string();
  // Both are found out before the scan, so standard output must stay empty; a long scan is not
  // spent on a picture that cannot be saved.
  const FailedScan refused[] = {
      {"bad extension", "--plot=night.jpg " + all_patterns(), 2,
       "quorvel-scan: --plot wants a .png or .svg file, not \"night.jpg\"\n"},
      {"missing directory", "--plot=" + missing + " " + all_patterns(), 2,
       "quorvel-scan: cannot write the picture " + missing + ": No such file or directory\n"},
  };
  for (const FailedScan& test_case : refused) {
    const ScanRun failed = scan(test_case.arguments);
    EXPECT_EQ(failed.status, test_case.status) << test_case.name;
    EXPECT_EQ(failed.err, test_case.error) << test_case.name;
    EXPECT_EQ(failed.out, "") << test_case.name;
  }

  // The same recording given twice counts as two, which is enough to make the pictures numbered.
  const ScanRun several = scan("-q --plot=" + (directory_.path() / "each.svg").string() + " -p " +
                               pattern_paths_[0] + " " + recording_path_ + " " + recording_path_);
  ASSERT_EQ(several.status, 0) << several.err;
  EXPECT_TRUE(read_text(directory_.path() / "each-1.svg").starts_with("<?xml"));
  EXPECT_TRUE(read_text(directory_.path() / "each-2.svg").starts_with("<?xml"));
  // The numbered names replace the given one; no picture is written under the plain name.
  EXPECT_FALSE(std::filesystem::exists(directory_.path() / "each.svg"));
}

}  // namespace
