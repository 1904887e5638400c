/*
 * Turns the command line into a checked ScanOptions, or into a failure that says what is wrong.
 * parse_scan_options passes option codes and values to apply_option, which checks a value by
 * itself and stores it; rules between options wait until the whole line is read, because options
 * may come in any order. The words that are not options are then dealt out as patterns and
 * recordings, by one of three forms. A letter or LongOnly code ties ShortOptions, LongOptions and
 * apply_option's switch together, and usage_text describes the options by hand, so a new option
 * touches all these places.
 */
#include "scan/scan_options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <string_view>
#include <system_error>

#include "common/command_line.h"
#include "kernels/kernel_types.h"
#include "plots/picture_file.h"

namespace scan {

namespace {

using OptionsResult = common::Result<ScanOptions>;

// The whole text as a decimal number from `lowest` to `highest`.
std::optional<unsigned> parse_number(std::string_view text, unsigned lowest, unsigned highest) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars takes no leading space or plus sign and stops at the first character that does not
  // fit, so the text is a number as a whole only when `end` reaches its end: "12x" stops at the x
  // and gives nothing. A number too large for unsigned comes back as an error, not wrapped round.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// Codes for the options without a short letter. They start at 256, above the value of an 8-bit
// character, so none of them can equal a letter in apply_option's switch.
enum LongOnly : int {
  PadLastBlock = 256,
  FilesFrom,
  OutputDirectory,
  Events,
  Format,
  EveryBlock,
  Calibrate,
  TargetRate,
  HitsFrom,
  Plot,
  Force,
  Gain,
  SpeedTolerance,
  SpeedSearch,
  ThresholdsFile,
  CalibrateOutput,
  MakePlans,
};

// In getopt's notation a letter followed by a colon takes a value. The leading plus ends option
// reading at the first word that is not an option, and the colon right after it has a missing
// value reported as ':' instead of '?', with no message printed by getopt itself.
constexpr const char* ShortOptions = "+:t:k:j:p:cqhV";

// A long name with a short form returns the same letter, so -t and --threshold reach one case. The
// null flag pointers make getopt_long return the code instead of storing it, and the all-zero
// entry ends the table. Only --make-plans has an optional value: getopt_long takes it from
// --make-plans=DIR, while in --make-plans DIR the second word is left as a file.
const option LongOptions[] = {
    {"threshold", required_argument, nullptr, 't'},
    {"kernel", required_argument, nullptr, 'k'},
    {"jobs", required_argument, nullptr, 'j'},
    {"pattern", required_argument, nullptr, 'p'},
    {"csv", no_argument, nullptr, 'c'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"pad-last-block", no_argument, nullptr, PadLastBlock},
    {"files-from", required_argument, nullptr, FilesFrom},
    {"output-dir", required_argument, nullptr, OutputDirectory},
    {"events", required_argument, nullptr, Events},
    {"format", required_argument, nullptr, Format},
    {"every-block", no_argument, nullptr, EveryBlock},
    {"calibrate", no_argument, nullptr, Calibrate},
    {"target-rate", required_argument, nullptr, TargetRate},
    {"hits-from", required_argument, nullptr, HitsFrom},
    {"plot", required_argument, nullptr, Plot},
    {"force", no_argument, nullptr, Force},
    {"gain", required_argument, nullptr, Gain},
    {"speed-tolerance", required_argument, nullptr, SpeedTolerance},
    {"speed-search", required_argument, nullptr, SpeedSearch},
    {"thresholds", required_argument, nullptr, ThresholdsFile},
    {"calibrate-output", required_argument, nullptr, CalibrateOutput},
    {"make-plans", optional_argument, nullptr, MakePlans},
    {nullptr, 0, nullptr, 0},
};

// Applies one option with its value; done, or what is wrong with it.
common::Result<void> apply_option(int code, std::string_view value, ScanOptions& options) {
  // A repeated option overwrites its earlier value, except --pattern and --hits-from, which add to
  // their lists. Text values are stored before value_given looks at them; when parsing fails,
  // parse_scan_options returns the failure alone, so half-filled options do not get out.
  switch (code) {
    case 't': {
      // The list replaces the default whole, so 27,22,30 leaves three thresholds and 27 leaves
      // one. Its length cannot be compared with the number of patterns yet: which words are
      // patterns is known only after the last option.
      const auto thresholds = block_stream::parse_threshold_list(value);
      if (!thresholds) {
        return common::wants("--threshold",
                             "a number from 0 to 99, or one per pattern (as 27,22,30)", value);
      }
      options.thresholds = *thresholds;
      return {};
    }
    case 'j': {
      // Zero is refused, as a scan needs at least one block at a time. The message writes MostJobs
      // out as 1024, so change both together.
      const auto jobs = parse_number(value, 1, MostJobs);
      if (!jobs) {
        return common::wants("--jobs", "a number from 1 to 1024", value);
      }
      options.jobs = *jobs;
      return {};
    }
    case 'k': {
      const auto kernel = kernels::kernel_form_named(value);
      if (!kernel) {
        return common::wants("--kernel", "plain, word64 or fast", value);
      }
      options.kernel = *kernel;
      return {};
    }
    case 'p':
      options.pattern_paths.emplace_back(value);
      return common::value_given(value, "--pattern wants a file or a directory");
    case ThresholdsFile:
      options.thresholds_path = value;
      return common::value_given(value, "--thresholds wants a file");
    case CalibrateOutput:
      options.calibration_output_path = value;
      return common::value_given(value, "--calibrate-output wants a file");
    case 'c':
      options.csv = true;
      return {};
    case 'q':
      options.quiet = true;
      return {};
    case 'h':
      options.show_help = true;
      return {};
    case 'V':
      options.show_version = true;
      return {};
    case MakePlans:
      // Sets the optional even when the value is empty, which is how parse_scan_options tells
      // --make-plans without a directory from no --make-plans at all.
      options.make_plans_directory = std::string(value);
      return {};
    case PadLastBlock:
      options.pad_last_block = true;
      return {};
    case FilesFrom:
      options.manifest_path = value;
      return common::value_given(value, "--files-from wants a file");
    case OutputDirectory:
      options.output_directory = value;
      return common::value_given(value, "--output-dir wants a directory");
    case Events:
      options.events_path = value;
      return common::value_given(value, "--events wants a file");
    case Format:
      // A shorthand for two other options: csv sets the same flag as --csv, and jsonl puts "-"
      // where --events keeps its path, so of --events and --format=jsonl the later one holds. The
      // table needs no flag of its own, so it is accepted and stores nothing.
      if (value == "csv") {
        options.csv = true;
      } else if (value == "jsonl") {
        options.events_path.assign(1, '-');  // standard output
      } else if (value != "table") {
        return common::wants("--format", "table, csv or jsonl", value);
      }
      return {};
    case EveryBlock:
      options.every_block = true;
      return {};
    case Calibrate:
      options.calibrate = true;
      return {};
    case TargetRate: {
      double rate = 0;
      // For a double, from_chars also accepts "inf" and "nan", hence isfinite: nan would slip past
      // rate <= 0, since that comparison is false for it. An exponent is fine, so 1e-2 gives 0.01.
      const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), rate);
      if (value.empty() || error != std::errc{} || end != value.data() + value.size() ||
          !std::isfinite(rate) || rate <= 0) {
        return common::wants("--target-rate", "a number of false detections per hour above 0",
                             value);
      }
      options.target_per_hour = rate;
      return {};
    }
    case HitsFrom:
      options.hit_paths.emplace_back(value);
      return common::value_given(value, "--hits-from wants a recording");
    case Force:
      options.force = true;
      return {};
    case Plot:
      // Refused before any scanning, not after hours of it.
      if (!plots::picture_format_for(std::string(value))) {
        return common::wants("--plot", "a .png or .svg file", value);
      }
      options.plot_path = value;
      return {};
    case Gain: {
      const auto gain = block_stream::parse_gain(value);
      if (!gain) {
        return common::wants("--gain", "a number of dB from -60 to 60, or auto", value);
      }
      options.gain = *gain;
      return {};
    }
    case SpeedTolerance: {
      const auto percent = block_stream::parse_speed_tolerance(value);
      if (!percent) {
        return common::wants("--speed-tolerance", "a percentage above 0 and at most 5", value);
      }
      options.speed_tolerance_percent = *percent;
      return {};
    }
    case SpeedSearch: {
      const auto search = block_stream::speed_search_named(value);
      if (!search) {
        return common::wants("--speed-search", "exhaustive or fast", value);
      }
      options.speed_search = *search;
      return {};
    }
    default:
      // A code with no case of its own ends here, so an entry added to LongOptions without its
      // case is reported as unknown.
      return common::Failure{"unknown option (--help lists the options)"};
  }
}

// Done when --calibrate and the other options can be given together; otherwise what cannot.
common::Result<void> calibration_allowed(const ScanOptions& options) {
  // Checked both ways: without --calibrate, the options that only serve it are refused rather than
  // ignored; with it, those that choose another output are. The first conflict found is the one
  // reported. This reads the finished options, so --target-rate may stand before --calibrate.
  if (!options.calibrate) {
    if (options.target_per_hour) {
      return common::Failure{"--target-rate is for --calibrate"};
    }
    if (!options.calibration_output_path.empty()) {
      return common::Failure{"--calibrate-output is for --calibrate"};
    }
    if (!options.hit_paths.empty()) {
      return common::Failure{"--hits-from is for --calibrate"};
    }
    return {};
  }
  const auto leave_out = [](const char* what) {
    return common::Failure{std::string("--calibrate prints a report of its own: leave out ") +
                           what};
  };
  // csv and events_path do not record which spelling set them, so this message and the next name
  // both: --format=csv ends up here just as --csv does.
  if (options.csv) {
    return leave_out("--csv and --format=csv");
  }
  if (!options.events_path.empty()) {
    return leave_out("--events and --format=jsonl");
  }
  if (options.every_block) {
    return leave_out("--every-block");
  }
  if (!options.output_directory.empty()) {
    return leave_out("--output-dir");
  }
  return {};
}

}  // namespace

// The order of the checks matters: help and version come first, then --make-plans, then the
// conflicts between options, and last the sharing out of the files. default_jobs goes in before
// the options are read, so that --jobs overwrites it; it does not pass through the 1 to MostJobs
// check that --jobs gets.
OptionsResult parse_scan_options(std::span<const char* const> arguments, unsigned default_jobs) {
  ScanOptions options;
  options.jobs = default_jobs;
  // options.thresholds starts with a default in it, so its contents cannot show whether
  // --threshold was given, least of all when the value given equals the default. Once set, the
  // flag stays set through the options that follow.
  bool threshold_given = false;
  auto words = common::parse_command_line(arguments, ShortOptions, LongOptions,
                                          [&](int code, std::string_view value) {
                                            threshold_given = threshold_given || code == 't';
                                            return apply_option(code, value, options);
                                          });
  if (!words) {
    return words.failure();
  }
  // A reference into `words`, whose list is moved out by the branches below; after its move a
  // branch must not read `files` again, which is why the first one tests recording_paths.
  std::vector<std::string>& files = *words;
  // Ahead of the other rules, so that --help still works beside options that do not go together
  // and without any files.
  if (options.show_help || options.show_version) {
    return options;
  }
  // Tests for presence, not for a non-empty name. Returning here also skips the rules below, which
  // would demand patterns and recordings that planning does not use.
  if (options.make_plans_directory) {
    if (!files.empty() || !options.pattern_paths.empty()) {
      return OptionsResult::failure("--make-plans takes no patterns or recordings");
    }
    return options;
  }
  if (auto allowed = calibration_allowed(options); !allowed) {
    return allowed.failure();
  }
  if (threshold_given && !options.thresholds_path.empty()) {
    return OptionsResult::failure(
        "give the thresholds by --threshold or by --thresholds, not both");
  }
  // With --pattern the files need no dividing: in -p a.wav x.flac y.flac both files are
  // recordings. None at all is allowed when --files-from supplies them, and the number of patterns
  // is not limited here, unlike in the two forms below.
  if (!options.pattern_paths.empty()) {
    options.recording_paths = std::move(files);
    if (options.recording_paths.empty() && options.manifest_path.empty()) {
      return OptionsResult::failure("give the recordings to search (--help shows how)");
    }
    return options;
  }
  // Here the files are all patterns, so recording_paths stays empty and the list is the only
  // source of recordings. The limit is PatternSlots, which the message spells out as three.
  if (!options.manifest_path.empty()) {
    if (files.empty() || files.size() > kernels::PatternSlots) {
      return OptionsResult::failure("give one to three pattern files (--help shows how)");
    }
    options.pattern_paths = std::move(files);
    return options;
  }
  if (files.size() < 2 || files.size() > kernels::PatternSlots + 1) {
    return OptionsResult::failure(
        "give one to three pattern files and then the recording (--help shows how)");
  }
  // The recording is copied out before pop_back removes it, and what remains is the patterns in
  // the order given: a.wav b.wav night.flac searches night.flac for a.wav and b.wav.
  options.recording_paths = {files.back()};
  files.pop_back();
  options.pattern_paths = std::move(files);
  return options;
}

// One literal, joined from its pieces by the compiler, so each line needs its own newline. The
// defaults and limits in it are plain text that nothing ties to the code: the 0.01 of
// --target-rate, for one, has to be changed together with DefaultTargetPerHour.
std::string usage_text() {
  return "Usage: quorvel-scan [OPTION]... PATTERN.wav [PATTERN.wav [PATTERN.wav]] RECORDING\n"
         "  or:  quorvel-scan [OPTION]... -p PATTERN [-p PATTERN]... RECORDING...\n"
         "  or:  quorvel-scan [OPTION]... --files-from=LIST PATTERN.wav...\n"
         "\n"
         "Compares every 3-second block of each RECORDING with the pattern files, as Quorvel's\n"
         "comparison does, and prints the coincidence of every pattern in every block; a * marks\n"
         "a detection. With more than three patterns the table lists the detections only, a\n"
         "line per block and pattern, and the CSV has a line per block and pattern. A recording\n"
         "is any sound file Quorvel reads (WAV, FLAC, Ogg,\n"
         "Opus, MP3, ...), at any rate and channel count, converted as the card's input hears it;\n"
         "- is standard input, and a directory is searched through for sound files.\n"
         "\n"
         "  -t, --threshold=N[,N]...\n"
         "                       detection threshold, 0 to 99 (default 27): one for all\n"
         "                       patterns, or one per pattern in pattern order\n"
         "  -k, --kernel=FORM    the comparison's implementation: plain, word64 or fast\n"
         "                       (default fast); plain compares the patterns one at a time\n"
         "  -j, --jobs=N         blocks compared at once (default: one per processor)\n"
         "  -p, --pattern=PATTERN\n"
         "                       a pattern file (named by its name without the extension),\n"
         "                       NAME=FILE, or a directory of pattern files (each of them, in\n"
         "                       the order of their names), any number of times; then every\n"
         "                       file named is a recording; names are unique\n"
         "      --speed-tolerance=PERCENT\n"
         "                       also compare each pattern resampled to speeds from -PERCENT\n"
         "                       to +PERCENT (at most 5), no speed more than 0.01 % from one\n"
         "                       compared (100 more comparisons per pattern for each\n"
         "                       percent); a block's coincidence is its best speed's, and a\n"
         "                       speed column says which\n"
         "      --speed-search=fast|exhaustive\n"
         "                       fast (the default): every block at a few speeds, the speeds\n"
         "                       between only near one that comes within a margin of the\n"
         "                       threshold; exhaustive: every block at every speed\n"
         "      --thresholds=FILE\n"
         "                       each pattern's threshold by name, from FILE's NAME THRESHOLD\n"
         "                       lines (as --calibrate-output writes them); a pattern missing\n"
         "                       there has the default, a name of no pattern is passed over\n"
         "  -c, --csv            block,start_s,c1,sum1,min1,max1,... lines only, with a file\n"
         "                       column first when there are several recordings; with more\n"
         "                       than three patterns block,start_s,pattern,c,sum,min,max lines,\n"
         "                       one per block and pattern; the summary goes to standard error\n"
         "      --pad-last-block\n"
         "                       compare the last partial block too, filled out with silence\n"
         "      --files-from=LIST  also the recordings listed in LIST, one a line\n"
         "      --output-dir=DIR   write each recording's CSV to DIR/RECORDING.csv, replaced\n"
         "                       whole, and skip recordings whose CSV is already there\n"
         "      --events=FILE    each detection to FILE as a JSON line: file, pattern (its\n"
         "                       number) and pattern_name, block,\n"
         "                       the pattern's start in the recording (start_sample, start_s)\n"
         "                       at the alignment with the most agreeing bits, coincidence and\n"
         "                       agreement statistics; the blocks that see one occurrence\n"
         "                       (their detections overlapping in time) give one event, the\n"
         "                       best kept\n"
         "      --every-block    an event for every detecting block instead\n"
         "      --plot=FILE      a timeline picture of the scan, PNG or SVG by FILE's\n"
         "                       extension: a lane per pattern with every block's coincidence\n"
         "                       against time, the threshold and the detections; with several\n"
         "                       recordings, one picture each, the recording's number before\n"
         "                       the extension (night-1.png, night-2.png, ...); with\n"
         "                       --calibrate, the calibration's picture instead\n"
         "      --force          let --events and --plot replace files that are not such\n"
         "                       outputs of quorvel-scan (never an input)\n"
         "      --gain=DB        scale the recordings by DB decibels (-60 to 60) before the\n"
         "                       card's 8-bit rounding, as an operator sets the input volume\n"
         "      --gain=auto      choose the gain for each recording from a first pass over\n"
         "                       it: its loudest samples (the 99.99th percentile) at 0.98 of\n"
         "                       full scale; not for standard input\n"
         "      --format=FORMAT  table (the default), csv (as --csv) or jsonl (the events, to\n"
         "                       standard output, instead of the table)\n"
         "      --calibrate      the recordings are background only, with no occurrence: instead\n"
         "                       of the table, each pattern's coincidences over them, the false\n"
         "                       detections per hour at each threshold (observed, or extrapolated\n"
         "                       along the upper tail), a suggested threshold with its margin,\n"
         "                       and last a line thresholds=T1,T2,T3 for --threshold; give it\n"
         "                       the other options of the scan the thresholds are for\n"
         "      --calibrate-output=FILE\n"
         "                       with --calibrate, also each pattern's suggested threshold to\n"
         "                       FILE, a NAME THRESHOLD line per pattern, for --thresholds\n"
         "      --target-rate=PER_HOUR\n"
         "                       the false detections per hour --calibrate aims at (default\n"
         "                       0.01: one per 100 hours)\n"
         "      --hits-from=PATH\n"
         "                       with --calibrate, a recording known to hold the patterns (a\n"
         "                       directory: every sound file under it), any number of times; its\n"
         "                       best coincidence per pattern is shown as a hit\n"
         "  -q, --quiet          no progress line, no gain line and no summary\n"
         "      --make-plans[=DIR]\n"
         "                       plan the fast comparison's transforms patiently for this\n"
         "                       machine (about a quarter of a minute), keep the plans in DIR\n"
         "                       (default: your cache directory; the package keeps the\n"
         "                       machine's in /var/cache/quorvel, which every user's runs read)\n"
         "                       and exit\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "Exit status: 0 after a scan, 1 when a pattern is not acceptable, 2 for bad arguments\n"
         "or a file that cannot be read or is not of the right form.\n";
}

}  // namespace scan
