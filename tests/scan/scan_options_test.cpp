/*
 * Checks how a command line becomes scan options, by handing lists of words to the parser and
 * comparing either the fields it fills or the exact text of its error. All cases go through one
 * helper that fixes the processor count, so the results do not depend on the machine. The tests
 * create none of the files they name: only the words are judged here, and whether a file can be
 * read is a matter for the scan itself. Accepted forms and defaults come first in each group, and
 * tables of refused command lines cover the limits and the options that exclude each other.
 */
#include "scan/scan_options.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace scan {
namespace {

// Differs from the job counts of 2 and 3 asked for below, so a default cannot be mistaken for a
// value that was read.
constexpr unsigned Processors = 6;

// The words are those after the program's name, which is not part of the list. The vector lasts
// only for this call, so tests may use the returned options but not rely on the list behind them.
common::Result<ScanOptions> parse(std::vector<const char*> arguments) {
  return parse_scan_options(arguments, Processors);
}

// With files alone on the command line, the last one is the recording and those before it are
// patterns.
TEST(ScanOptions, TakesTheDefaultsOfAComparisonRun) {
  auto options = parse({"one.wav", "recording.wav"});
  ASSERT_TRUE(options) << options.error();
  // A single threshold is kept as a list of one, whatever the number of patterns.
  EXPECT_EQ(options->thresholds[0], 27u);
  EXPECT_EQ(options->kernel, kernels::KernelForm::Fast);
  EXPECT_EQ(options->jobs, Processors);
  EXPECT_FALSE(options->csv);
  EXPECT_EQ(options->pattern_paths, (std::vector<std::string>{"one.wav"}));
  EXPECT_EQ(options->recording_paths, (std::vector<std::string>{"recording.wav"}));
}

TEST(ScanOptions, ReadsEveryOptionAnywhere) {
  // Options stand before, between and after the files to show that position does not matter. The
  // word "--" ends the options, so --recording.wav after it is a file, and being the last it is
  // the recording.
  auto options = parse({"--threshold=0", "a.wav", "--kernel=plain", "b.wav", "--jobs=3", "c.wav",
                        "--csv", "--", "--recording.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->thresholds[0], 0u);
  EXPECT_EQ(options->kernel, kernels::KernelForm::Plain);
  EXPECT_EQ(options->jobs, 3u);
  EXPECT_TRUE(options->csv);
  EXPECT_EQ(options->pattern_paths, (std::vector<std::string>{"a.wav", "b.wav", "c.wav"}));
  EXPECT_EQ(options->recording_paths, (std::vector<std::string>{"--recording.wav"}));
  // 99 is the highest threshold taken, as 0 above is the lowest.
  EXPECT_EQ(parse({"--kernel=word64", "--threshold=99", "a.wav", "r.wav"})->thresholds[0], 99u);
  // Help and version are accepted with no files at all, though a scan without them is refused.
  EXPECT_TRUE(parse({"--help"})->show_help);
  EXPECT_TRUE(parse({"-h"})->show_help);
  EXPECT_TRUE(parse({"--version"})->show_version);
  EXPECT_TRUE(parse({"-V"})->show_version);
  // The option may stand alone or carry a directory after "=". Standing alone it still counts as
  // given, which the check two lines on tells apart from a command line without it.
  EXPECT_EQ(parse({"--make-plans"})->make_plans_directory, "");
  EXPECT_EQ(parse({"--make-plans=/var/cache/quorvel"})->make_plans_directory, "/var/cache/quorvel");
  EXPECT_FALSE(parse({"a.wav", "r.wav"})->make_plans_directory);
  EXPECT_EQ(parse({"--make-plans", "a.wav"}).error(),
            "--make-plans takes no patterns or recordings");
}

// Values as a separate word or after "=", short forms, and flags run together.
TEST(ScanOptions, TakesOptionsAsPeopleWriteThem) {
  // Each option is in another form: a long one with its value in the next word, a short one
  // likewise, a short one with the value attached (-kplain), and two flags in one word (-cq for -c
  // and -q).
  auto options = parse({"--threshold", "30", "-j", "2", "-kplain", "-cq", "a.wav", "r.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->thresholds[0], 30u);
  EXPECT_EQ(options->jobs, 2u);
  EXPECT_EQ(options->kernel, kernels::KernelForm::Plain);
  EXPECT_TRUE(options->csv);
  EXPECT_TRUE(options->quiet);
  EXPECT_EQ(parse({"-t5", "a.wav", "r.wav"})->thresholds[0], 5u);
  // The ending is matched without regard to case, and the path is kept as it was typed.
  EXPECT_EQ(parse({"--plot", "night.SVG", "a.wav", "r.wav"})->plot_path, "night.SVG");
}

TEST(ScanOptions, PatternsNamedByOptionLeaveEveryFileARecording) {
  // Once a pattern is named by option, files without one are no longer split into patterns and a
  // last recording. A lone "-" is taken as a recording too, not as an option without a letter.
  auto options =
      parse({"-p", "a.wav", "--pattern=b.wav", "r1.flac", "dir", "-", "--pad-last-block"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->pattern_paths, (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(options->recording_paths, (std::vector<std::string>{"r1.flac", "dir", "-"}));
  EXPECT_TRUE(options->pad_last_block);
  // With a list of recordings, the files named are the patterns.
  options = parse({"--files-from=list", "--output-dir", "out", "a.wav", "b.wav"});
  // Here b.wav, though last, stays a pattern, because the recordings come from the list;
  // recording_paths is left empty.
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->pattern_paths, (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_TRUE(options->recording_paths.empty());
  EXPECT_EQ(options->manifest_path, "list");
  EXPECT_EQ(options->output_directory, "out");
}

// One threshold for all patterns or one per pattern (how many patterns need one is known once
// they are listed); the gain and the speed tolerance off unless
// asked for.
TEST(ScanOptions, TakesAThresholdPerPatternAGainAndASpeedTolerance) {
  auto options = parse({"a.wav", "b.wav", "c.wav", "r.wav"});
  ASSERT_TRUE(options) << options.error();
  // Three patterns and still one threshold: the parser does not repeat it for each pattern.
  EXPECT_EQ(options->thresholds, (std::vector<unsigned>{27}));
  EXPECT_EQ(options->gain.mode, block_stream::GainSetting::Mode::Off);
  EXPECT_EQ(options->speed_tolerance_percent, 0.0);
  options = parse({"--threshold=27,22,30", "a.wav", "b.wav", "c.wav", "r.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->thresholds, (std::vector<unsigned>{27, 22, 30}));
  // Both ends of the range in one list, with as many recordings as patterns, so the two counts
  // cannot be told from each other by the files alone.
  options = parse({"-t", "0,99", "-p", "a.wav", "-p", "b.wav", "r1.wav", "r2.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->thresholds[0], 0u);
  EXPECT_EQ(options->thresholds[1], 99u);
  options = parse({"--threshold=18", "a.wav", "b.wav", "r.wav"});
  EXPECT_EQ(options->thresholds, (std::vector<unsigned>{18}));
  // The last --threshold counts, a single value after a list too.
  options = parse({"--threshold=1,2", "--threshold=5", "a.wav", "r.wav"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_EQ(options->thresholds, (std::vector<unsigned>{5}));

  // Both limits, 60 and -60, are included, and a leading plus sign is allowed. A gain of 0 is a
  // fixed gain of 0 dB and not the same as Off, the mode when the option is absent.
  const std::pair<const char*, double> gains[] = {{"24", 24.0}, {"-3.5", -3.5}, {"+6", 6.0},
                                                  {"0", 0.0},   {"60", 60.0},   {"-60", -60.0}};
  for (const auto& [text, db] : gains) {
    // The string is named so that the pointer taken from it stays valid while the parser reads it.
    const std::string argument = std::string("--gain=") + text;
    options = parse({argument.c_str(), "a.wav", "r.wav"});
    ASSERT_TRUE(options) << options.error();
    EXPECT_EQ(options->gain.mode, block_stream::GainSetting::Mode::Fixed) << text;
    EXPECT_EQ(options->gain.db, db) << text;
  }
  EXPECT_EQ(parse({"--gain", "auto", "a.wav", "r.wav"})->gain.mode,
            block_stream::GainSetting::Mode::Automatic);
  // The value is a percentage as written, so 2 gives 2.0 and not 0.02. The upper limit of 5 is
  // included, while 0 is refused further down: leaving the option out is the way to have no
  // tolerance.
  EXPECT_EQ(parse({"--speed-tolerance=2", "a.wav", "r.wav"})->speed_tolerance_percent, 2.0);
  EXPECT_EQ(parse({"--speed-tolerance=0.05", "a.wav", "r.wav"})->speed_tolerance_percent, 0.05);
  EXPECT_EQ(parse({"--speed-tolerance=5", "a.wav", "r.wav"})->speed_tolerance_percent, 5.0);
}

// One refused command line and the whole of its error, compared character for character. The text
// has neither the program's name before it nor a line end after it, both of which the messages of
// a full run have.
struct BadArguments {
  std::vector<const char*> arguments;
  const char* error;
};

TEST(ScanOptions, TakesACalibrationWithItsTargetHitsAndPicture) {
  // Repeated --hits-from options add up in the order given, unlike --threshold, where the last one
  // replaces the others. Since -p names the pattern, the two loose files are both recordings, even
  // with options between them.
  auto options = parse({"--calibrate", "--target-rate=0.5", "--hits-from", "hits", "-p", "a.wav",
                        "quiet.flac", "--hits-from=more.wav", "--plot=calibration.SVG", "night"});
  ASSERT_TRUE(options) << options.error();
  EXPECT_TRUE(options->calibrate);
  EXPECT_EQ(options->target_per_hour, 0.5);
  EXPECT_EQ(options->hit_paths, (std::vector<std::string>{"hits", "more.wav"}));
  EXPECT_EQ(options->plot_path, "calibration.SVG");
  EXPECT_EQ(options->recording_paths, (std::vector<std::string>{"quiet.flac", "night"}));
  // The rate may be written with an exponent.
  EXPECT_EQ(parse({"--calibrate", "--target-rate=1e-3", "a.wav", "r.wav"})->target_per_hour, 0.001);
  // No target given: the default, one per 100 hours.
  EXPECT_FALSE(parse({"--calibrate", "a.wav", "r.wav"})->target_per_hour);
  EXPECT_FALSE(parse({"a.wav", "r.wav"})->calibrate);
}

TEST(ScanOptions, RefusesACalibrationThatCannotBeDoneInOneLine) {
  // The rate has to be a finite number above 0 with nothing after it: "inf" and "nan" are refused
  // although number parsers commonly read them, and so is "0.01/h" for its tail. The other rows
  // cover options that need --calibrate, and outputs that cannot go with its report. In the row
  // with --output-dir, the list stands in for the recording, so a.wav alone is enough as a
  // pattern.
  const BadArguments cases[] = {
      {{"--target-rate=0.1", "a.wav", "r.wav"}, "--target-rate is for --calibrate"},
      {{"--hits-from=hit.wav", "a.wav", "r.wav"}, "--hits-from is for --calibrate"},
      {{"--calibrate", "--target-rate=0", "a.wav", "r.wav"},
       "--target-rate wants a number of false detections per hour above 0, not \"0\""},
      {{"--calibrate", "--target-rate=-1", "a.wav", "r.wav"},
       "--target-rate wants a number of false detections per hour above 0, not \"-1\""},
      {{"--calibrate", "--target-rate=0.01/h", "a.wav", "r.wav"},
       "--target-rate wants a number of false detections per hour above 0, not \"0.01/h\""},
      {{"--calibrate", "--target-rate=inf", "a.wav", "r.wav"},
       "--target-rate wants a number of false detections per hour above 0, not \"inf\""},
      {{"--calibrate", "--target-rate=nan", "a.wav", "r.wav"},
       "--target-rate wants a number of false detections per hour above 0, not \"nan\""},
      {{"--calibrate", "a.wav", "r.wav", "--target-rate"}, "--target-rate wants a value"},
      {{"--calibrate", "--hits-from=", "a.wav", "r.wav"}, "--hits-from wants a recording"},
      {{"--calibrate=yes", "a.wav", "r.wav"}, "--calibrate takes no value"},
      {{"--calibrate", "--plot=calibration.jpg", "a.wav", "r.wav"},
       "--plot wants a .png or .svg file, not \"calibration.jpg\""},
      {{"--calibrate", "--csv", "a.wav", "r.wav"},
       "--calibrate prints a report of its own: leave out --csv and --format=csv"},
      {{"--calibrate", "--format=jsonl", "a.wav", "r.wav"},
       "--calibrate prints a report of its own: leave out --events and --format=jsonl"},
      {{"--calibrate", "--events=e.jsonl", "a.wav", "r.wav"},
       "--calibrate prints a report of its own: leave out --events and --format=jsonl"},
      {{"--calibrate", "--every-block", "a.wav", "r.wav"},
       "--calibrate prints a report of its own: leave out --every-block"},
      {{"--calibrate", "--files-from=list", "--output-dir=out", "a.wav"},
       "--calibrate prints a report of its own: leave out --output-dir"},
      {{"--calibrate", "a.wav"},
       "give one to three pattern files and then the recording (--help shows how)"},
  };
  for (const BadArguments& test_case : cases) {
    // The expected error doubles as the label of a failing row. ASSERT stops at a command line
    // that was wrongly accepted, since there is then no error to read.
    auto options = parse(test_case.arguments);
    ASSERT_FALSE(options) << test_case.error;
    EXPECT_EQ(options.error(), test_case.error);
  }
}

// Each message names the option in its long form even when the short one was typed, and quotes the
// value that was refused, so the texts here must change together with the parser's.
TEST(ScanOptions, RefusesBadArgumentsInOneLine) {
  // Four patterns are too many as loose files, though -p has no such limit. An option that wants a
  // value takes the next word whatever it is, so "--threshold" before a.wav complains of "a.wav";
  // with no word left it says that a value is missing. In "-cx" the c is a known flag and only x
  // is reported. Lists of thresholds may have no empty item, neither between commas nor after the
  // last one. Values just past a limit, such as 100, 1025, 60.5 and 5.01, fix where each range
  // ends.
  const BadArguments cases[] = {
      {{}, "give one to three pattern files and then the recording (--help shows how)"},
      {{"recording.wav"},
       "give one to three pattern files and then the recording (--help shows how)"},
      {{"1.wav", "2.wav", "3.wav", "4.wav", "r.wav"},
       "give one to three pattern files and then the recording (--help shows how)"},
      {{"--threshold=100", "a.wav", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not \"100\""},
      {{"--threshold=-1", "a.wav", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not \"-1\""},
      {{"--threshold=2x", "a.wav", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not \"2x\""},
      {{"--threshold", "a.wav", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not \"a.wav\""},
      {{"a.wav", "r.wav", "--threshold"}, "--threshold wants a value"},
      {{"a.wav", "r.wav", "-j"}, "--jobs wants a value"},
      {{"-x", "a.wav", "r.wav"}, "unknown option -x (--help lists the options)"},
      {{"-cx", "a.wav", "r.wav"}, "unknown option -x (--help lists the options)"},
      {{"--loud=3", "a.wav", "r.wav"}, "unknown option --loud (--help lists the options)"},
      {{"-p", "", "r.wav"}, "--pattern wants a file or a directory"},
      {{"--threshold=5", "--thresholds=t", "-p", "a", "r.wav"},
       "give the thresholds by --threshold or by --thresholds, not both"},
      {{"--calibrate-output=t", "a.wav", "r.wav"}, "--calibrate-output is for --calibrate"},
      {{"-p", "a.wav"}, "give the recordings to search (--help shows how)"},
      {{"--files-from=list"}, "give one to three pattern files (--help shows how)"},
      {{"--jobs=0", "a.wav", "r.wav"}, "--jobs wants a number from 1 to 1024, not \"0\""},
      {{"--jobs=1025", "a.wav", "r.wav"}, "--jobs wants a number from 1 to 1024, not \"1025\""},
      {{"--kernel=mmx", "a.wav", "r.wav"}, "--kernel wants plain, word64 or fast, not \"mmx\""},
      {{"--csv=yes", "a.wav", "r.wav"}, "--csv takes no value"},
      {{"--plot=night.jpg", "a.wav", "r.wav"},
       "--plot wants a .png or .svg file, not \"night.jpg\""},
      {{"--plot=", "a.wav", "r.wav"}, "--plot wants a .png or .svg file, not \"\""},
      {{"--threshold=27,,30", "a", "b", "c", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not "
       "\"27,,30\""},
      {{"--threshold=27,100", "a", "b", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not "
       "\"27,100\""},
      {{"--threshold=27,22,", "a", "b", "r.wav"},
       "--threshold wants a number from 0 to 99, or one per pattern (as 27,22,30), not "
       "\"27,22,\""},
      {{"--gain=60.5", "a", "r.wav"},
       "--gain wants a number of dB from -60 to 60, or auto, not "
       "\"60.5\""},
      {{"--gain=-61", "a", "r.wav"},
       "--gain wants a number of dB from -60 to 60, or auto, not "
       "\"-61\""},
      {{"--gain=24dB", "a", "r.wav"},
       "--gain wants a number of dB from -60 to 60, or auto, not "
       "\"24dB\""},
      {{"--gain=nan", "a", "r.wav"},
       "--gain wants a number of dB from -60 to 60, or auto, not "
       "\"nan\""},
      {{"--gain=+-3", "a", "r.wav"},
       "--gain wants a number of dB from -60 to 60, or auto, not "
       "\"+-3\""},
      {{"--gain=", "a", "r.wav"},
       "--gain wants a number of dB from -60 to 60, or auto, not "
       "\"\""},
      {{"--speed-tolerance=0", "a", "r.wav"},
       "--speed-tolerance wants a percentage above 0 and at most 5, not \"0\""},
      {{"--speed-tolerance=-1", "a", "r.wav"},
       "--speed-tolerance wants a percentage above 0 and at most 5, not \"-1\""},
      {{"--speed-tolerance=5.01", "a", "r.wav"},
       "--speed-tolerance wants a percentage above 0 and at most 5, not \"5.01\""},
      {{"--speed-tolerance=2%", "a", "r.wav"},
       "--speed-tolerance wants a percentage above 0 and at most 5, not \"2%\""},
  };
  // The rows are parsed independently, so an option from one has no effect on the next.
  for (const BadArguments& test_case : cases) {
    auto options = parse(test_case.arguments);
    ASSERT_FALSE(options) << test_case.error;
    EXPECT_EQ(options.error(), test_case.error);
  }
}

}  // namespace
}  // namespace scan
