// quorvel-pattern as an operator runs it: files on disk, its output and exit status, and the
// pattern it makes searched for by quorvel-scan.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "support/json_lines.h"
#include "support/scratch_directory.h"
#include "support/test_recordings.h"
#include "test_sounds.h"

namespace {

using pattern_testing::murmur;
using pattern_testing::Rate;
using testing_support::Bytes;

// One finished command: its exit status and the full text of both output streams. The status stays
// -1 unless the shell that ran the command exited normally, so -1 matches no status the tests
// expect.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

// Reads the file byte for byte. A file that cannot be opened reads as an empty string, so a
// missing file and an empty one look the same here; tests that care compare the size or the
// content.
std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Runs the real programs through the shell in a scratch directory. googletest builds a new fixture
// for each test, so files written by one test are not seen by another. Within a test the commands
// share the directory: a later command can read what an earlier one wrote.
class PatternTool : public ::testing::Test {
 protected:
  // The shell changes into the scratch directory first, so tests pass bare file names and the
  // messages they compare hold bare names too. The program and the directory are quoted, but the
  // arguments are not: the shell splits them into words, and they may carry quotes of their own,
  // as the ffmpeg command does.
  ToolRun run(const std::string& program, const std::string& arguments) const {
    // out.txt and err.txt are overwritten by each run, so their text is read back into the result
    // before another command can start. They also count among the directory's entries when a test
    // lists it.
    const auto out = directory_.path() / "out.txt";
    const auto err = directory_.path() / "err.txt";
    const std::string command = "cd '" + directory_.path().string() + "' && XDG_CACHE_HOME=. '" +
                                program + "' " + arguments + " >'" + out.string() + "' 2>'" +
                                err.string() + "'";
    const int status = std::system(command.c_str());
    // std::system returns a wait status, not an exit code: the code has to be taken out with
    // WEXITSTATUS, and that has a meaning only if WIFEXITED holds.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, read_text(out), read_text(err)};
  }
  ToolRun pattern(const std::string& arguments) const {
    return run(QUORVEL_PATTERN_PROGRAM, arguments);
  }
  // The full path, for the test's own file calls. Only the child shell changes directory; the test
  // process does not, so a bare name would be looked up elsewhere.
  std::string path(const std::string& name) const { return (directory_.path() / name).string(); }

  testing_support::ScratchDirectory directory_;
};

// Each case must fail with nothing on standard output and one line on standard error that begins
// with the program's name. The expected text may stand anywhere in that line, so a case can give
// just the part that matters, such as the name absent.wav.
TEST_F(PatternTool, BadCommandLinesGetOneLineAndStatus2) {
  directory_.write("sound.wav", pattern_testing::wav16(murmur(4 * Rate), 22'050));
  struct Case {
    const char* arguments;
    const char* error;
  };
  // The sound is 4 s long, which is why --start=9 is past its end though within the 0 to 3600
  // accepted. As a pattern the same file is refused: at 22,050 Hz and 16 bits its samples alone
  // take 4 * 22,050 * 2 = 176,400 bytes.
  const Case cases[] = {
      {"", "give a command, make or check (--help shows how)"},
      {"frob sound.wav", "unknown command \"frob\": the commands are make and check"},
      {"make", "make takes one sound file (--help shows how)"},
      {"make sound.wav", "make wants the pattern file to write: -o PATTERN"},
      {"make sound.wav -o", "--output wants a value"},
      {"make sound.wav other.wav -o p.wav", "make takes one sound file (--help shows how)"},
      {"make sound.wav -o p.wav --start=abc", "--start wants seconds from 0 to 3600, not \"abc\""},
      {"make sound.wav -o p.wav --start=-1", "--start wants seconds from 0 to 3600, not \"-1\""},
      {"make sound.wav -o p.wav --start=9",
       "sound.wav: the sound lasts 4.000 s: the start is past its end"},
      {"make sound.wav -o p.wav --plot=x.png", "--plot is an option of check"},
      {"make absent.wav -o p.wav", "absent.wav"},
      {"make sound.wav -o missing/p.wav", "cannot write missing/p.wav: No such file or directory"},
      {"check", "check takes one pattern file (--help shows how)"},
      {"check sound.wav --start=1", "--start is an option of make"},
      {"check sound.wav --force", "--force is an option of make"},
      {"check sound.wav --force=1", "--force takes no value"},
      {"check sound.wav --plot=x.jpg", "a picture is a .png or .svg file: x.jpg"},
      {"check sound.wav", "sound.wav is not a pattern file"},
      {"check --bogus", "unknown option --bogus (--help lists the options)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const ToolRun result = pattern(c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    // rfind with position 0 can match only at the start, so a result of 0 means that the text
    // begins with the prefix.
    EXPECT_EQ(result.err.rfind("quorvel-pattern: ", 0), 0u) << result.err;
    EXPECT_NE(result.err.find(c.error), std::string::npos) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
  }
  // Many of the cases name p.wav as output, and in some the sound itself is readable. A refused
  // command must not leave even an empty file there.
  EXPECT_FALSE(std::filesystem::exists(path("p.wav")));
}

// A file that is no sound, or no whole one, is named with what could not be done and what to
// try, in one line and status 2, by each tool that reads it: quorvel-scan as a recording,
// quorvel-pattern make as a sound and check as a pattern. The decoders' own words for bad bytes
// ("Invalid data found when processing input", "Invalid argument") never stand alone.
TEST_F(PatternTool, ABadSoundIsNamedWithWhatToTryByEveryTool) {
  // The source is a readable 20 s sound. The FLAC made from it is the base for both the cut and
  // the damaged file, so these two differ from a good file only in the harm done below.
  directory_.write("sound.wav", pattern_testing::wav16(murmur(20 * Rate, 3), 22'050));
  const std::string flac = "ffmpeg -nostdin -loglevel error -i sound.wav ";
  // An assertion, not an expectation: without whole.flac the vector below would be empty and the
  // fill of 4000 bytes would run past its end.
  ASSERT_EQ(run("/bin/sh", "-c '" + flac + "whole.flac'").status, 0) << "ffmpeg is needed";
  Bytes whole;
  {
    std::ifstream in(path("whole.flac"), std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // The first half only: the header still announces the full length, while the sound stops early.
  directory_.write("cut.flac", Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  // The damaged file keeps its length and its header; 4000 bytes from the middle on are
  // overwritten. The decoder therefore starts well and fails later, which sets this case apart
  // from the file that is cut short. The fill needs at least 4000 bytes after the middle.
  Bytes damaged = whole;
  std::fill(damaged.begin() + damaged.size() / 2, damaged.begin() + damaged.size() / 2 + 4000,
            0x5A);
  directory_.write("damaged.flac", damaged);
  // The fixed seed gives the same bytes in each run, so the outcome cannot change from one run to
  // the next. The length of 20,000 comes back in the message expected from check.
  std::mt19937 generator(5);
  Bytes noise(20'000);
  for (std::uint8_t& byte : noise) {
    byte = static_cast<std::uint8_t>(generator());
  }
  directory_.write("noise.wav", noise);
  const std::string text = "a shopping list, not a sound\n";
  directory_.write("notes.txt", Bytes(text.begin(), text.end()));
  std::filesystem::create_directory(path("folder"));
  const std::string cut_size = std::to_string(whole.size() / 2);

  // This text and the next end in a newline. Together with the count of one newline below, a case
  // that uses them pins the message to its very end, while a case without a newline pins only its
  // beginning.
  const std::string not_sound =
      ": it is in no sound format Quorvel reads (WAV, FLAC, Ogg, Opus, MP3, AAC and more); a "
      "sound in another can be converted to one of them, with ffmpeg for instance\n";
  const std::string make_one =
      ", a pattern file has exactly 18476 (quorvel-pattern make makes "
      "one from a sound)\n";
  // One input with the start of the message expected from each of the three commands. The
  // program's own prefix is left out, since it differs between the two programs and is added in
  // the loop.
  struct Case {
    std::string input;
    std::string scanned;  // what quorvel-scan says of it as a recording, after its name
    std::string made;     // quorvel-pattern make, as the sound to make a pattern of
    std::string checked;  // quorvel-pattern check, as a pattern
  };
  // The messages for cut.flac and damaged.flac stop before the figures the decoder supplies, which
  // depend on how ffmpeg encoded the file. The byte counts that check reports are known here:
  // 20,000 for the noise, the text's own size for the notes, and half of the whole file for the
  // cut one.
  const Case cases[] = {
      {"noise.wav", "cannot read the sound file noise.wav" + not_sound,
       "cannot read the sound file noise.wav" + not_sound,
       "noise.wav is not a pattern file: it has 20000 bytes" + make_one},
      {"notes.txt", "cannot read the sound file notes.txt" + not_sound,
       "cannot read the sound file notes.txt" + not_sound,
       "notes.txt is not a pattern file: it has " + std::to_string(text.size()) + " bytes" +
           make_one},
      {"cut.flac", "the sound file cut.flac is cut short: it announces ",
       "the sound file cut.flac is cut short: it announces ",
       "cut.flac is not a pattern file: it has " + cut_size + " bytes" + make_one},
      {"damaged.flac", "cannot decode the sound file damaged.flac after ",
       "cannot decode the sound file damaged.flac after ", "damaged.flac is not a pattern file"},
      {"folder", "no sound files to search in folder\n",
       "cannot read the sound file folder: it is a directory\n",
       "folder is not a pattern file: it is a directory\n"},
      {"absent.wav", "cannot read the sound file absent.wav: No such file or directory\n",
       "cannot read the sound file absent.wav: No such file or directory\n",
       "cannot read absent.wav: No such file or directory\n"},
  };
  // quorvel-scan needs a pattern before it can look at a recording. This one has a full block of
  // samples, so the error expected from the scan is about the recording and not about the pattern.
  const kernels::PatternSamples samples =
      pattern_testing::card_samples(murmur(kernels::BlockSamples, 4));
  directory_.write("p1.wav", testing_support::wav_file(Bytes(samples.begin(), samples.end())));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    const ToolRun scanned = run(QUORVEL_SCAN_PROGRAM, "-q -p p1.wav " + c.input);
    const ToolRun made = pattern("make " + c.input + " -o made.wav");
    const ToolRun checked = pattern("check " + c.input);
    // Each tuple has the same type, a ToolRun, a character pointer and a string, which the braced
    // list needs in order to be deduced. The prefix and the message are joined into one string and
    // matched at the start of the output.
    for (const auto& [result, tool, said] : {std::tuple{scanned, "quorvel-scan: ", c.scanned},
                                             std::tuple{made, "quorvel-pattern: ", c.made},
                                             std::tuple{checked, "quorvel-pattern: ", c.checked}}) {
      EXPECT_EQ(result.status, 2) << result.err;
      EXPECT_EQ(result.err.rfind(tool + said, 0), 0u) << result.err;
      EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
      for (const char* bare : {"Invalid data found", "Invalid argument", "format not recognised"}) {
        EXPECT_EQ(result.err.find(bare), std::string::npos) << result.err;
      }
    }
    // The damage is past the sound's first seconds: where it lies is said, in seconds.
    if (c.input == "damaged.flac") {
      // The table's entry for this file ends at "after ", so this looks for the tail of the same
      // message. The number of seconds between the two is left open.
      EXPECT_NE(scanned.err.find(" s: its sound is damaged there; a new copy of it, or one "
                                 "converted with ffmpeg, may read whole\n"),
                std::string::npos)
          << scanned.err;
    }
  }
  // make was run on each of the inputs with this one output name, and none of them may have
  // produced it.
  EXPECT_FALSE(std::filesystem::exists(path("made.wav")));
}

// Both options succeed without a command and print to standard output. Only the beginning is
// compared, so the rest of the help and the version number can change without touching this test.
TEST_F(PatternTool, HelpAndVersion) {
  const ToolRun help = pattern("--help");
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("Usage: quorvel-pattern make SOUND -o PATTERN", 0), 0u);
  const ToolRun version = pattern("--version");
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out.rfind("quorvel-pattern ", 0), 0u);
}

// The made pattern, searched for by quorvel-scan in a recording that holds its sound: found
// where it was placed.
TEST_F(PatternTool, MakesAPatternThatQuorvelScanFinds) {
  // The sound lasts 4 s and a pattern 3 s, so the tool has to choose a window. Where that window
  // starts is not known in advance and is read from the report below.
  const std::vector<float> sound = murmur(4 * Rate, 7);
  directory_.write("sound.wav", pattern_testing::wav16(sound, 22'050));
  const ToolRun made = pattern("make sound.wav -o pattern1.wav");
  ASSERT_EQ(made.status, 0) << made.err;
  EXPECT_NE(made.out.find("wrote pattern1.wav: sound.wav from "), std::string::npos) << made.out;
  EXPECT_NE(made.out.find("pattern1.wav: good\n"), std::string::npos) << made.out;
  // The 6 skips the length of " from ", and std::stod stops at the first character that cannot
  // belong to the number. The check above on the text before " from " makes sure that this is the
  // place where the start is reported.
  const double start_s = std::stod(made.out.substr(made.out.find(" from ") + 6));

  // A background from another seed, turned down to a twentieth, so the sound added to it stands
  // out clearly.
  std::vector<float> recording = murmur(20 * Rate, 8);
  for (float& value : recording) {
    value *= 0.05F;
  }
  // The extra 1234 samples keep the sound off a whole second. At 6144 samples a second, 7 * 6144 +
  // 1234 = 44,242, or about 7.201 s. The 24,576 samples of the sound end at 68,818, well inside
  // the 122,880 of the recording, so the additions stay in range.
  const std::size_t at = 7 * Rate + 1234;
  for (std::size_t k = 0; k < sound.size(); ++k) {
    recording[at + k] += sound[k];
  }
  directory_.write("recording.wav", pattern_testing::wav16(recording, 22'050));
  const ToolRun scan = run(QUORVEL_SCAN_PROGRAM, "--format=jsonl pattern1.wav recording.wav");
  ASSERT_EQ(scan.status, 0) << scan.err;
  // One line is one find: the pattern must not be reported a second time elsewhere in the
  // recording. The assertion also guards the at(0) that follows.
  ASSERT_EQ(std::count(scan.out.begin(), scan.out.end(), '\n'), 1) << scan.out;
  // The pattern begins start_s into the sound, so the scan should report the sound's place plus
  // that offset: a window from 0.5 s would be found at about 7.701 s. The tolerance of 0.01 s is
  // about 61 samples.
  EXPECT_NEAR(testing_support::json_lines(scan.out).at(0).at("start_s").get<double>(),
              static_cast<double>(at) / Rate + start_s, 0.01);

  const ToolRun check = pattern("check pattern1.wav");
  EXPECT_EQ(check.status, 0);
  // "pattern1.wav: good" is 18 characters; with the newline and one space that makes 20. The space
  // shows that indented details follow the verdict.
  EXPECT_EQ(check.out.substr(0, 20), "pattern1.wav: good\n ");
}

// The old file holds 100 bytes of value 7, which no pattern could be mistaken for. It must be
// unchanged after the refusal, and with --force it must give way to a whole pattern of 44 header
// bytes and 18,432 samples.
TEST_F(PatternTool, ReplacesAFileOnlyWithForce) {
  directory_.write("sound.wav", pattern_testing::wav16(murmur(4 * Rate), 22'050));
  const std::string old = directory_.write("pattern1.wav", Bytes(100, 7));
  const ToolRun refused = pattern("make sound.wav -o pattern1.wav");
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.err, "quorvel-pattern: pattern1.wav exists; --force replaces it\n");
  EXPECT_EQ(read_text(old), std::string(100, '\7'));
  const ToolRun forced = pattern("make sound.wav -o pattern1.wav --force");
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(read_text(old).size(), 18'476u);
}

// A write that the host refuses part way (here the file-size limit, as a full disk would):
// the old pattern stays, nothing half-written is left, and one line tells why.
TEST_F(PatternTool, AWriteThatStopsShortKeepsTheOldFile) {
  directory_.write("sound.wav", pattern_testing::wav16(murmur(4 * Rate), 22'050));
  const std::string old = directory_.write("pattern1.wav", Bytes(100, 7));
  const ToolRun limited = pattern("make sound.wav -o pattern1.wav --force");
  ASSERT_EQ(limited.status, 0) << limited.err;  // unlimited, the same command works
  // The unlimited run has just replaced the file, so the old content is put back before the
  // limited one.
  directory_.write("pattern1.wav", Bytes(100, 7));
  const auto out = directory_.path() / "out.txt";
  const auto err = directory_.path() / "err.txt";
  // The limit is set inside this shell, so it holds for the tool but not for the test process. The
  // unit of ulimit -f differs between shells: 16 blocks are 8192 bytes at 512 each and 16,384 at
  // 1024 each, and both are below the 18,476 the pattern needs.
  const std::string command = "cd '" + directory_.path().string() + "' && ulimit -f 16 && '" +
                              QUORVEL_PATTERN_PROGRAM + "' make sound.wav -o pattern1.wav " +
                              "--force >'" + out.string() + "' 2>'" + err.string() + "'";
  const int status = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status));
  // Passing the limit raises SIGXFSZ, which ends a process by default. Status 2 thus also shows
  // that the tool outlives the signal and reports the failure itself.
  EXPECT_EQ(WEXITSTATUS(status), 2);
  EXPECT_EQ(read_text(err), "quorvel-pattern: cannot write pattern1.wav: File too large\n");
  EXPECT_EQ(read_text(old), std::string(100, '\7'));
  // A temporary file left behind would appear in this list under whatever name it has. The names
  // are sorted because a directory is listed in no fixed order.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory_.path())) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  // The plan cache (XDG_CACHE_HOME=.; none where the machine's plans serve) is the tool's own.
  std::erase(names, "quorvel");
  EXPECT_EQ(names, (std::vector<std::string>{"err.txt", "out.txt", "pattern1.wav", "sound.wav"}));
}

// A report that cannot be written (standard output on a full disk, or closed) is a file that
// cannot be written: status 2 and one line that says why, whatever the command; what `make`
// wrote is whole all the same.
TEST_F(PatternTool, AReportThatCannotBeWrittenEndsWithStatus2) {
  directory_.write("sound.wav", pattern_testing::wav16(murmur(4 * Rate), 22'050));
  ASSERT_EQ(pattern("make sound.wav -o pattern1.wav").status, 0);
  // /dev/full accepts being opened and refuses each write for lack of space, while >&- starts the
  // tool with no standard output at all. The two give different system errors, and the message has
  // to carry the right one.
  const struct {
    const char* arguments;
    const char* output;
    const char* reason;
  } cases[] = {
      {"check pattern1.wav", ">/dev/full", "No space left on device"},
      {"check pattern1.wav --plot=pattern1.png", ">/dev/full", "No space left on device"},
      {"make sound.wav -o pattern2.wav", ">/dev/full", "No space left on device"},
      {"--help", ">/dev/full", "No space left on device"},
      {"--version", ">/dev/full", "No space left on device"},
      {"check pattern1.wav", ">&-", "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments + std::string(" ") + c.output);
    // The command is built here and not by run(), because run() sends standard output to a file
    // and these cases need it to go elsewhere.
    const auto err = directory_.path() / "err.txt";
    const std::string command = "cd '" + directory_.path().string() + "' && XDG_CACHE_HOME=. '" +
                                QUORVEL_PATTERN_PROGRAM + "' " + c.arguments + " " + c.output +
                                " 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(read_text(err),
              "quorvel-pattern: cannot write the report: " + std::string(c.reason) + "\n");
  }
  // Only the report failed: the pattern from make and the picture from check --plot must both be
  // there despite status 2.
  EXPECT_EQ(read_text(path("pattern2.wav")).size(), 18'476u);
  EXPECT_TRUE(std::filesystem::exists(path("pattern1.png")));
}

// Half a second is 3072 samples, so 18,432 - 3072 = 15,360 samples of silence are added, which is
// the 2.500 s in the message. The same figure returns in the check that make prints after writing.
TEST_F(PatternTool, AShortSoundIsPaddedAndTheCheckSaysSo) {
  directory_.write("short.wav", pattern_testing::wav16(murmur(Rate / 2), 22'050));
  const ToolRun made = pattern("make short.wav -o pattern1.wav");
  EXPECT_NE(made.out.find("the sound ends after 0.500 s: padded with 2.500 s of silence\n"),
            std::string::npos)
      << made.out;
  EXPECT_NE(made.out.find("  silence [unusable]: 0.00 s at the start, 2.50 s at the end"),
            std::string::npos)
      << made.out;
  // Half a second of sound rises too rarely in 3 s: the comparison refuses it.
  EXPECT_EQ(made.status, 3);
  // Status 3 is a verdict on the pattern, not a failure to write it: the file is there at its full
  // size.
  EXPECT_EQ(read_text(path("pattern1.wav")).size(), 18'476u);
}

// The file has the size of a pattern but 0x80 in each byte, even where a header would be. It is
// still judged as a pattern and not refused as a file, and since silence never rises it has 0 of
// the rise bits needed.
TEST_F(PatternTool, AnUnusablePatternChecksWithStatus3) {
  Bytes file(18'476, 0x80);
  directory_.write("silent.wav", file);
  const ToolRun check = pattern("check silent.wav");
  EXPECT_EQ(check.status, 3);
  EXPECT_EQ(check.out.rfind("silent.wav: unusable\n  rise bits [unusable]: 0, 4833 needed\n", 0),
            0u)
      << check.out;
}

}  // namespace
