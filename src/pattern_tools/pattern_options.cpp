/*
 * Turns the command line into a PatternOptions in two stages. The common parser hands each option
 * to apply_option, which stores its value whatever the command is, and gives back the remaining
 * words. Only then, with the command known from the first word, does parse_pattern_options check
 * the number of words and refuse options that belong to the other command. The first problem found
 * comes back as a one-line failure in place of the options.
 */
#include "pattern_tools/pattern_options.h"

#include <getopt.h>

#include <charconv>
#include <cmath>
#include <string_view>
#include <system_error>
#include <vector>

#include "common/command_line.h"

namespace pattern_tools {

namespace {

using OptionsResult = common::Result<PatternOptions>;

// Numbered from 256, above every one-byte character, so that these codes cannot collide with 'o',
// 'h' or 'V' in apply_option's switch.
enum LongOnly : int { Start = 256, Force, Plot };

// In getopt's notation the '+' stops the scan at the first word that is no option, and the ':'
// after it has a missing argument reported as ':' instead of '?'.
constexpr const char* ShortOptions = "+:o:hV";

// A null flag pointer makes getopt_long return the last column as the code, so --output and -o
// reach the same case. The row of zeros ends the table.
const option LongOptions[] = {
    {"output", required_argument, nullptr, 'o'},
    {"start", required_argument, nullptr, Start},
    {"force", no_argument, nullptr, Force},
    {"plot", required_argument, nullptr, Plot},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

// Seconds as a plain decimal number, from 0 to an hour.
std::optional<double> parse_seconds(std::string_view text) {
  double value = 0;
  const auto [end, error] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  // The whole text has to be used up: "12.5s" stops at the 's' and "1e3" at the 'e', as the fixed
  // format takes no exponent. from_chars also reads "inf" and "nan", and a NaN would pass both
  // range comparisons, hence isfinite.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value) || value < 0 || value > 3600) {
    return std::nullopt;
  }
  return value;
}

// An option given twice keeps its last value, as each case simply assigns.
common::Result<void> apply_option(int code, std::string_view value, PatternOptions& options) {
  switch (code) {
    case 'o':
      options.output_path = value;
      return common::value_given(value, "--output wants a file");
    case Start: {
      const auto start = parse_seconds(value);
      if (!start) {
        return common::wants("--start", "seconds from 0 to 3600", value);
      }
      options.start_s = start;
      return {};
    }
    case Force:
      options.force = true;
      return {};
    case Plot:
      options.plot_path = value;
      return common::value_given(value, "--plot wants a file");
    case 'h':
      options.show_help = true;
      return {};
    case 'V':
      options.show_version = true;
      return {};
    default:
      return common::Failure{"unknown option (--help lists the options)"};
  }
}

}  // namespace

OptionsResult parse_pattern_options(std::span<const char* const> arguments) {
  PatternOptions options;
  auto parsed = common::parse_command_line(
      arguments, ShortOptions, LongOptions,
      [&](int code, std::string_view value) { return apply_option(code, value, options); });
  if (!parsed) {
    return parsed.failure();
  }
  std::vector<std::string>& words = *parsed;
  // Comes before the word checks so that --help works without a command. `command` and
  // `input_path` then hold their defaults, so a caller has to look at these two flags first.
  if (options.show_help || options.show_version) {
    return options;
  }
  if (words.empty()) {
    return OptionsResult::failure("give a command, make or check (--help shows how)");
  }
  const std::string command = words.front();
  if (command == "make") {
    options.command = Command::Make;
    // The command itself counts as a word, so two means exactly one file.
    if (words.size() != 2) {
      return OptionsResult::failure("make takes one sound file (--help shows how)");
    }
    if (options.output_path.empty()) {
      return OptionsResult::failure("make wants the pattern file to write: -o PATTERN");
    }
    if (!options.plot_path.empty()) {
      return OptionsResult::failure("--plot is an option of check");
    }
  } else if (command == "check") {
    options.command = Command::Check;
    if (words.size() != 2) {
      return OptionsResult::failure("check takes one pattern file (--help shows how)");
    }
    // start_s is tested for presence, not value, so --start=0 is refused too. Of several misplaced
    // options the message names one, in the order --output, --start, --force.
    if (!options.output_path.empty() || options.start_s || options.force) {
      return OptionsResult::failure(std::string(!options.output_path.empty() ? "--output"
                                                : options.start_s            ? "--start"
                                                                             : "--force") +
                                    " is an option of make");
    }
  } else {
    return OptionsResult::failure("unknown command \"" + command +
                                  "\": the commands are make and check");
  }
  // Both branches have made sure of exactly two words, so index 1 exists.
  options.input_path = words[1];
  return options;
}

// Nothing ties this text to the option tables: an option added there has to be described here by
// hand.
std::string usage_text() {
  return "Usage: quorvel-pattern make SOUND -o PATTERN [--start=SECONDS] [--force]\n"
         "  or:  quorvel-pattern check PATTERN [--plot=FILE]\n"
         "\n"
         "Makes and checks Quorvel's pattern files, one file at a time.\n"
         "\n"
         "make writes a pattern file from any sound file Quorvel reads (WAV, FLAC, Ogg,\n"
         "Opus, MP3, ...): the 3 seconds from SECONDS or, without --start, the 3 seconds the\n"
         "comparison can use best, normalised, resampled and rounded as the card records, in\n"
         "the form Quorvel records its own; a shorter sound is padded with silence. It then\n"
         "checks what it wrote.\n"
         "\n"
         "check tells what the comparison can make of a pattern file: its rise bits against the\n"
         "number needed, the energy the smoothing keeps, silence at the ends, level and\n"
         "clipping, and how closely it repeats itself; a verdict (good, poor or unusable) and\n"
         "one line of advice for each.\n"
         "\n"
         "  -o, --output=PATTERN  make: the pattern file to write\n"
         "      --start=SECONDS  make: where the 3 seconds start in the sound\n"
         "      --force          make: replace PATTERN when it exists\n"
         "      --plot=FILE      check: draw the pattern, its rise bits, the energy kept and\n"
         "                       its self-similarity to FILE (.png or .svg)\n"
         "  -h, --help           show this help and exit\n"
         "  -V, --version        show the version and exit\n"
         "\n"
         "Exit status: 0 for a good or poor pattern, 3 for an unusable one (make: the file is\n"
         "written all the same), 2 for bad arguments or a file that cannot be read or written.\n";
}

}  // namespace pattern_tools
