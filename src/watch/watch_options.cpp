/*
 * Reads the command line into a WatchOptions and checks configurations. parse_watch_options has
 * apply_option store one option at a time: settings of the whole program go straight into the
 * options, those of a source into SourceDefaults. Once the options are read, the defaults are
 * copied into a SourceConfig for each source word, pattern directories are listed, and
 * check_config judges the result. With --config that second half is skipped, and what is returned
 * names the file to read. A value or combination that is refused comes back as a failure with its
 * message.
 */
#include "watch/watch_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>

#include "common/command_line.h"
#include "kernels/kernel_types.h"
#include "watch/named_location.h"

namespace watch {

namespace {

using OptionsResult = common::Result<WatchOptions>;

// Bounds the K and N of a shard as well as --jobs. The messages and the usage text spell such
// limits out as plain text, so a change here has to be made there too.
constexpr unsigned MostJobs = 1024;
constexpr double LongestSeconds = 86'400;

// Takes the text only if all of it is a number within the bounds, both included. from_chars skips
// no spaces and accepts no sign for an unsigned, and it stops at the first other character, so
// "12x" is caught by comparing `end`. A number too large for unsigned sets `error` instead of
// wrapping round.
std::optional<unsigned> parse_number(std::string_view text, unsigned lowest, unsigned highest) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// Codes of options without a letter. They start at 256, above any character code, so none can be
// mistaken for a short option such as 'p'. A new option needs a code here, a row in LongOptions, a
// case in apply_option and its lines in usage_text.
enum LongOnly : int {
  Gain = 256,
  SpeedTolerance,
  SpeedSearch,
  HoldOff,
  Silence,
  EveryBlock,
  Follow,
  Events,
  Exec,
  Mqtt,
  MqttCredentials,
  MqttCa,
  MqttSpool,
  MqttDiscovery,
  CheckFiles,
  CheckFilesLimit,
  Reconnect,
  StallTimeout,
  ShardOption,
  Config,
  CheckConfig,
  ListDevices,
};

// In getopt's notation: '+' ends the options at the first word that is not one, the ':' after it
// has a missing value reported apart from an unknown option, and a ':' behind a letter means that
// the option takes a value.
constexpr const char* ShortOptions = "+:p:t:j:qhV";

// The last field is the code that apply_option switches on; a long option with a short form
// carries its letter, so both reach the same case. The row of zeros marks the end of the table for
// getopt_long and has to stay last.
const option LongOptions[] = {
    {"pattern", required_argument, nullptr, 'p'},
    {"threshold", required_argument, nullptr, 't'},
    {"jobs", required_argument, nullptr, 'j'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"gain", required_argument, nullptr, Gain},
    {"speed-tolerance", required_argument, nullptr, SpeedTolerance},
    {"speed-search", required_argument, nullptr, SpeedSearch},
    {"hold-off", required_argument, nullptr, HoldOff},
    {"silence", required_argument, nullptr, Silence},
    {"every-block", no_argument, nullptr, EveryBlock},
    {"follow", no_argument, nullptr, Follow},
    {"events", required_argument, nullptr, Events},
    {"exec", required_argument, nullptr, Exec},
    {"mqtt", required_argument, nullptr, Mqtt},
    {"mqtt-credentials", required_argument, nullptr, MqttCredentials},
    {"mqtt-ca", required_argument, nullptr, MqttCa},
    {"mqtt-spool", required_argument, nullptr, MqttSpool},
    {"mqtt-discovery", no_argument, nullptr, MqttDiscovery},
    {"check-files", required_argument, nullptr, CheckFiles},
    {"check-files-limit", required_argument, nullptr, CheckFilesLimit},
    {"reconnect", required_argument, nullptr, Reconnect},
    {"stall-timeout", required_argument, nullptr, StallTimeout},
    {"shard", required_argument, nullptr, ShardOption},
    {"config", required_argument, nullptr, Config},
    {"check-config", no_argument, nullptr, CheckConfig},
    {"list-devices", no_argument, nullptr, ListDevices},
    {nullptr, 0, nullptr, 0},
};

// What every source of the command line gets.
struct SourceDefaults {
  // Name, location and kind are not set here; parse_watch_options fills them in from each source
  // word.
  SourceConfig source;
  // Kept apart from the source because it is passed on only to sources that are paths.
  bool follow = false;
};

// Stores one option, or returns the message that refuses its value. An option given again replaces
// its earlier value, except --pattern, which adds to the list.
common::Result<void> apply_option(int code, std::string_view value, WatchOptions& options,
                                  SourceDefaults& defaults, std::set<int>& given) {
  // Noted for parse_watch_options, which must know what was given beside --config, even where the
  // value equals the default.
  given.insert(code);
  SourceConfig& source = defaults.source;
  OutputConfig& outputs = options.config.outputs;
  switch (code) {
    case 'p': {
      auto pattern = parse_pattern(value);
      if (!pattern) {
        return pattern.failure();
      }
      // The order is kept: the pattern number told in events is the place in this list, once
      // directories have been listed.
      source.patterns.push_back(*pattern);
      return {};
    }
    case 't': {
      // How many thresholds there are is not compared with the patterns here, since more patterns
      // may still follow, as in "-t 27,22 -p A -p B"; check_config does that at the end.
      auto thresholds = block_stream::parse_threshold_list(value);
      if (!thresholds) {
        return common::wants("--threshold",
                             "a number from 0 to 99, or one per pattern (as 27,22,30)", value);
      }
      source.thresholds = *thresholds;
      return {};
    }
    case 'j': {
      const auto jobs = parse_number(value, 1, MostJobs);
      if (!jobs) {
        return common::wants("--jobs", "a number from 1 to 1024", value);
      }
      options.config.jobs = *jobs;
      return {};
    }
    case 'q':
      options.quiet = true;
      return {};
    case 'h':
      options.show_help = true;
      return {};
    case 'V':
      options.show_version = true;
      return {};
    case Gain: {
      const auto gain = block_stream::parse_gain(value);
      // parse_gain also knows an automatic mode, so a value it accepts can still be refused here.
      if (!gain || gain->mode == block_stream::GainSetting::Mode::Automatic) {
        return common::wants("--gain",
                             "a number of dB from -60 to 60 (a live source is read once, "
                             "so not auto)",
                             value);
      }
      source.gain = *gain;
      return {};
    }
    case SpeedTolerance: {
      // Exactly "0" switches the tolerance off without asking parse_speed_tolerance; any other
      // spelling, such as "0.0", is left to that function.
      if (value == "0") {
        source.speed_tolerance_percent = 0;
        return {};
      }
      const auto percent = block_stream::parse_speed_tolerance(value);
      if (!percent) {
        return common::wants("--speed-tolerance", "a percentage from 0 to 5", value);
      }
      source.speed_tolerance_percent = *percent;
      return {};
    }
    case SpeedSearch: {
      const auto search = block_stream::speed_search_named(value);
      if (!search) {
        return common::wants("--speed-search", "exhaustive or fast", value);
      }
      source.speed_search = *search;
      return {};
    }
    case HoldOff:
    case Silence:
    case StallTimeout: {
      // The three options differ only in name, lowest value and field. The conditional assigned to
      // at the end yields the chosen field itself, which works because the three fields have the
      // same type.
      const auto seconds = parse_seconds(value);
      const char* name = code == HoldOff   ? "--hold-off"
                         : code == Silence ? "--silence"
                                           : "--stall-timeout";
      // parse_seconds allows 0, but a stall timeout starts at 1: "0.5" passes for --silence and is
      // refused for --stall-timeout.
      if (!seconds || (code == StallTimeout && *seconds < 1)) {
        return common::wants(name,
                             code == StallTimeout ? "a number of seconds from 1 to 86400"
                                                  : "a number of seconds from 0 to 86400",
                             value);
      }
      (code == HoldOff   ? source.hold_off_s
       : code == Silence ? source.silence_s
                         : options.config.stall_timeout_s) = *seconds;
      return {};
    }
    case EveryBlock:
      source.every_block = true;
      return {};
    case Follow:
      defaults.follow = true;
      return {};
    case Events:
      // Stored first, with the answer of value_given as the result; the other options that take a
      // path, command or URL do the same. Nothing is opened here.
      outputs.events_path = value;
      return common::value_given(value, "--events wants a file");
    case Exec:
      outputs.exec_command = value;
      return common::value_given(value, "--exec wants a command");
    case Mqtt:
      outputs.mqtt_url = value;
      return common::value_given(value, "--mqtt wants a URL (mqtt://HOST[:PORT]/PREFIX)");
    case MqttCredentials:
      outputs.mqtt_credentials_path = value;
      return common::value_given(value, "--mqtt-credentials wants a file");
    case MqttCa:
      outputs.mqtt_ca_path = value;
      return common::value_given(value, "--mqtt-ca wants a file");
    case MqttSpool:
      outputs.mqtt_spool_path = value;
      return common::value_given(value, "--mqtt-spool wants a file");
    case MqttDiscovery:
      outputs.mqtt_discovery = true;
      return {};
    case CheckFiles:
      outputs.check_files_directory = value;
      return common::value_given(value, "--check-files wants a directory");
    case CheckFilesLimit: {
      const auto limit = parse_number(value, 1, MostCheckFiles);
      if (!limit) {
        return common::wants("--check-files-limit", "a number from 1 to 1000000", value);
      }
      outputs.check_files_limit = *limit;
      return {};
    }
    case Reconnect: {
      // -1 stands for no limit. A typed number can't produce it, since parse_number accepts no
      // sign.
      if (value == "forever") {
        options.config.reconnect_attempts = -1;
        return {};
      }
      const auto attempts = parse_number(value, 0, 1'000'000);
      if (!attempts) {
        return common::wants("--reconnect", "a number of attempts, or forever", value);
      }
      // The cast loses nothing, as the upper bound of 1,000,000 fits an int.
      options.config.reconnect_attempts = static_cast<int>(*attempts);
      return {};
    }
    case ShardOption: {
      const auto shard = parse_shard(value);
      if (!shard) {
        return common::wants("--shard", "K/N, this instance's share K of N (as 1/3)", value);
      }
      options.config.shard = *shard;
      return {};
    }
    case Config:
      options.config_path = value;
      return common::value_given(value, "--config wants a file");
    case CheckConfig:
      options.check_config = true;
      return {};
    case ListDevices:
      options.list_devices = true;
      return {};
    // Reached by any code without a case above, so a row added to LongOptions alone is refused
    // here.
    default:
      return common::Failure{"unknown option (--help lists the options)"};
  }
}

}  // namespace

// Decimals and exponents are accepted, so "1.5" and "1e3" pass, while "10s" fails because text is
// left over.
std::optional<double> parse_seconds(std::string_view text) {
  double seconds = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
  // from_chars also reads "inf" and "nan". A NaN compares false with both bounds and would slip
  // through them, so isfinite has to be asked as well.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(seconds) || seconds < 0 || seconds > LongestSeconds) {
    return std::nullopt;
  }
  return seconds;
}

std::optional<Shard> parse_shard(std::string_view text) {
  // Split at the first slash, so "1/2/3" leaves "2/3" as the count, which is no number and is
  // refused.
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    return std::nullopt;
  }
  const auto count = parse_number(text.substr(slash + 1), 1, MostJobs);
  const auto index = parse_number(text.substr(0, slash), 1, MostJobs);
  // Shares count from 1: "2/3" gives Shard{2, 3}, while "0/3" and "4/3" are refused.
  if (!count || !index || *index > *count) {
    return std::nullopt;
  }
  return Shard{*index, *count};
}

// Stops at the first thing lacking, so one message is given even if more is wrong. The order
// matters: the threshold test relies on the pattern list not being empty.
common::Result<void> check_config(const WatchConfig& config) {
  if (config.sources.empty()) {
    return common::Failure{"no source to watch (give one or more: -, a file, a URL, device:NAME)"};
  }
  std::set<std::string> names;
  for (const SourceConfig& source : config.sources) {
    // insert reports false in `second` for a name already there. WatchService keeps its sources in
    // a map by name and would pass over a second one without a word.
    if (!names.insert(source.name).second) {
      return common::Failure{"two sources are named " + source.name +
                             ": name them apart (NAME=SOURCE)"};
    }
    if (source.patterns.empty()) {
      return common::Failure{"source " + source.name + " has no pattern to watch for (-p PATTERN)"};
    }
    // One threshold stands for every pattern. With three patterns, one or three thresholds pass;
    // two, or none at all, are refused.
    if (source.thresholds.size() != 1 && source.thresholds.size() != source.patterns.size()) {
      return common::Failure{"source " + source.name + ": --threshold gives " +
                             std::to_string(source.thresholds.size()) + " thresholds for " +
                             std::to_string(source.patterns.size()) +
                             " patterns: give one, or one per pattern"};
    }
    // A new set for each source: two sources may watch patterns of the same name, one source may
    // not.
    std::set<std::string> pattern_names;
    for (const PatternConfig& pattern : source.patterns) {
      if (!pattern_names.insert(pattern.name).second) {
        return common::Failure{"source " + source.name + ": two patterns are named " +
                               pattern.name + ": name them apart (NAME=FILE)"};
      }
    }
  }
  return {};
}

common::Result<WatchOptions> parse_watch_options(std::span<const char* const> arguments,
                                                 unsigned processors) {
  WatchOptions options;
  // The default, set before any option is read so that --jobs can replace it.
  options.config.jobs = processors;
  SourceDefaults defaults;
  // Codes of the options given, each held once and in ascending order.
  std::set<int> given;
  auto words = common::parse_command_line(
      arguments, ShortOptions, LongOptions, [&](int code, std::string_view value) {
        return apply_option(code, value, options, defaults, given);
      });
  if (!words) {
    return words.failure();
  }
  // These need no source or pattern, so they return before anything is checked. A refused option
  // has already failed above, even beside --help.
  if (options.show_help || options.show_version || options.list_devices) {
    return options;
  }
  if (!options.config_path.empty()) {
    // Runs by ascending code, not in the order typed: for "--gain=3 -p A" beside --config the
    // message names --pattern, as letters come before the codes from 256 up.
    for (const int code : given) {
      if (code != Config && code != ShardOption && code != CheckConfig && code != 'q') {
        return OptionsResult::failure(
            "--config takes the sources, patterns and outputs from the file: give " +
            common::option_name(LongOptions, code) + " there, or leave out --config");
      }
    }
    // A source word is no option and so does not show up in `given`; it has to be refused
    // separately.
    if (!words->empty()) {
      return OptionsResult::failure("--config takes the sources from the file, not \"" +
                                    words->front() + "\"");
    }
    // Returned without check_config, which would refuse the still empty source list. Only the
    // settings allowed beside --config are filled in, with jobs left at the number of processors.
    return options;
  }
  for (const std::string& word : *words) {
    auto source = parse_source(word);
    if (!source) {
      return source.failure();
    }
    // A copy for each source, so that all of them get the same patterns and settings and the
    // defaults stay intact for the next word.
    SourceConfig configured = defaults.source;
    configured.name = source->name;
    configured.location = source->location;
    configured.kind = source->kind;
    // --follow has no effect on standard input, URLs and devices; it is dropped for them without
    // an error.
    configured.follow = defaults.follow && configured.kind == SourceKind::Path;
    options.config.sources.push_back(std::move(configured));
  }
  // Has to come before check_config: a directory can turn into several patterns, and both the
  // number of thresholds and the uniqueness of names are judged by the full list.
  if (auto listed = list_pattern_directories(options.config); !listed) {
    return listed.failure();
  }
  if (auto checked = check_config(options.config); !checked) {
    return checked.failure();
  }
  return options;
}

// A raw string, so line breaks and indentation are shown as they stand here. The text starts right
// behind the opening parenthesis, as a line break there would put an empty line on top.
std::string usage_text() {
  return R"(Usage: quorvel-watch [OPTION]... -p PATTERN [-p PATTERN]... SOURCE...
  or:  quorvel-watch --config=FILE [--shard=K/N] [--check-config]
Watches live sources for any number of patterns with the computation of Quorvel's comparison and
writes an event the moment a pattern is recognised: one JSON line on standard output, flushed,
and to each output asked for. Every 3 seconds of each source is compared, none left out.

A SOURCE, optionally NAME=SOURCE (its name in events; the file's or URL's own otherwise):
  -                      standard input
  PATH                   a sound file, a FIFO (waited for), or with --follow a file being written
  http://..., https://...  an Icecast or Shoutcast stream (MP3, AAC, Ogg) or an HLS playlist
  device:NAME            a capture device or a sound server's source (--list-devices)

Comparison (for every source of the command line):
  -p, --pattern=[NAME=]FILE  a pattern file as Quorvel records it, or a directory of them
                             (each of its files, in the order of their names, named by
                             its name without the extension), any number of times
  -t, --threshold=N[,N...]   the coincidence that is a detection, 0-99, one or one per pattern
                             (default 27)
      --gain=DB              scale the sound before the card's rounding, -60 to 60
      --speed-tolerance=PERCENT  also compare the patterns sped up or slowed down, 0 to 5
                             (default 1; 0: the patterns as they are)
      --speed-search=fast|exhaustive  every speed only near a promising one (the default), or
                             every block at every speed
      --every-block          an event for each detecting block, not one per occurrence
      --hold-off=SECONDS     repeats of a pattern within this time fold into the first event
      --silence=SECONDS      tell when a source has delivered only silence this long
      --follow               keep reading files as they grow
  -j, --jobs=N               comparison threads shared by all sources (default: one per
                             processor)

Outputs (any together; events always go to standard output, logs to standard error):
      --events=FILE          append each event to FILE, a line each, flushed
      --exec=COMMAND         run COMMAND for each event, without a shell: the event as JSON on
                             its standard input and as QUORVEL_* environment variables
      --mqtt=URL             publish to mqtt://HOST[:PORT]/PREFIX (or mqtts://) as
                             PREFIX/SOURCE/PATTERN, QoS 1; PREFIX/status online or offline
      --mqtt-credentials=FILE  "username" and "password" lines, readable by the owner only
      --mqtt-ca=FILE         the certificate authority of an mqtts:// broker
      --mqtt-spool=FILE      where events the broker has not taken wait, across restarts
                             (default: in $STATE_DIRECTORY, else ~/.local/state/quorvel-watch)
      --mqtt-discovery       announce each source to Home Assistant
      --check-files=DIR      keep the 3 seconds of each detection in DIR as a WAV (a pattern
                             file), its path in the event as check_file
      --check-files-limit=N  at most N sound files in DIR; beyond, none are written
                             (default 1000)

Service:
      --reconnect=N|forever  how often a failed source is opened again (default forever; 1 s,
                             doubling to 60 s, between attempts)
      --stall-timeout=SECONDS  a network source silent this long has failed (default 10)
      --config=FILE          sources, patterns and outputs from a TOML file; SIGHUP reloads it
      --check-config         check the configuration, open nothing, and exit
      --shard=K/N            watch only this instance's share K of N of the sources
      --list-devices         list the capture devices and exit
  -q, --quiet                log only faults
  -h, --help                 show this help and exit
  -V, --version              show the version and exit

Exit status: 0 when every source has ended or after SIGTERM, 2 for a bad option,
configuration, pattern or source at start (one line on standard error).
)";
}

}  // namespace watch
