#include "scan/scan_options.h"

#include <charconv>
#include <optional>
#include <string_view>
#include <system_error>

#include "kernels/kernel_types.h"

namespace scan {

namespace {

using OptionsResult = common::Result<ScanOptions>;

// The whole text as a decimal number from `lowest` to `highest`.
std::optional<unsigned> parse_number(std::string_view text, unsigned lowest, unsigned highest) {
  unsigned value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() || value < lowest ||
      value > highest) {
    return std::nullopt;
  }
  return value;
}

// Applies one "--name" or "--name=value"; returns an error message, empty when it was good.
std::string apply_option(std::string_view option, ScanOptions& options) {
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  const bool has_value = equals != std::string_view::npos;
  const std::string_view value = has_value ? option.substr(equals + 1) : std::string_view{};
  if (name == "--csv" || name == "--help") {
    if (has_value) {
      return std::string(name) + " takes no value";
    }
    (name == "--csv" ? options.csv : options.show_help) = true;
    return {};
  }
  if (name == "--threshold") {
    const auto threshold = parse_number(value, 0, HighestThreshold);
    if (!threshold) {
      return "--threshold wants a number from 0 to 99, not \"" + std::string(value) + "\"";
    }
    options.threshold = *threshold;
    return {};
  }
  if (name == "--jobs") {
    const auto jobs = parse_number(value, 1, MostJobs);
    if (!jobs) {
      return "--jobs wants a number from 1 to 1024, not \"" + std::string(value) + "\"";
    }
    options.jobs = *jobs;
    return {};
  }
  if (name == "--kernel") {
    const auto kernel = kernels::kernel_form_named(value);
    if (!kernel) {
      return "--kernel wants plain, word64 or fast, not \"" + std::string(value) + "\"";
    }
    options.kernel = *kernel;
    return {};
  }
  return "unknown option " + std::string(name) + " (--help lists the options)";
}

}  // namespace

OptionsResult parse_scan_options(std::span<const char* const> arguments, unsigned default_jobs) {
  ScanOptions options;
  options.jobs = default_jobs;
  std::vector<std::string> files;
  bool options_ended = false;
  for (const char* argument : arguments) {
    const std::string_view text = argument;
    if (!options_ended && text == "--") {
      options_ended = true;
    } else if (!options_ended && text.starts_with("-") && text != "-") {
      if (std::string error = apply_option(text, options); !error.empty()) {
        return OptionsResult::failure(error);
      }
    } else {
      files.emplace_back(text);
    }
  }
  if (options.show_help) {
    return options;
  }
  if (files.size() < 2 || files.size() > kernels::PatternSlots + 1) {
    return OptionsResult::failure(
        "give one to three pattern files and then the recording (--help shows how)");
  }
  options.recording_path = files.back();
  files.pop_back();
  options.pattern_paths = std::move(files);
  return options;
}

std::string usage_text() {
  return "Usage: quorvel-scan [--threshold=N] [--kernel=plain|word64|fast] [--jobs=N] [--csv]\n"
         "                    PATTERN.wav [PATTERN.wav [PATTERN.wav]] RECORDING.wav\n"
         "\n"
         "Compares every 3-second block of RECORDING.wav (6144 Hz, 8-bit unsigned, mono) with\n"
         "one to three pattern files, as Quorvel's comparison does, and prints the coincidence\n"
         "of every pattern in every block; a * marks a detection.\n"
         "\n"
         "  --threshold=N  detection threshold, 0 to 99 (default 27)\n"
         "  --kernel=FORM  the comparison's implementation (default fast); plain compares the\n"
         "                 patterns one at a time\n"
         "  --jobs=N       blocks compared at once (default: one per processor)\n"
         "  --csv          block,start_s,c1,sum1,min1,max1,... lines only; the summary goes to\n"
         "                 standard error\n"
         "\n"
         "Exit status: 0 after a scan, 1 when a pattern is not acceptable, 2 for bad arguments\n"
         "or a file that cannot be read or is not of the right form.\n";
}

}  // namespace scan
