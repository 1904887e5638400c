#pragma once

#include <getopt.h>

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "common/shown_text.h"

// How the programs read their command lines and word what is wrong with one: one line each, in
// one style.
namespace common {

inline Failure wants(std::string_view option, std::string_view expected, std::string_view given) {
  return {std::string(option) + " wants " + std::string(expected) + ", not " + quoted(given)};
}

inline Failure wants_a_value(std::string_view option) {
  return {std::string(option) + " wants a value"};
}

inline Failure takes_no_value(std::string_view option) {
  return {std::string(option) + " takes no value"};
}

inline Failure unknown_option(std::string_view written) {
  return {"unknown option " + shown_text(written) + " (--help lists the options)"};
}

// Done when an option's value is there; else `message`, saying what the option wants ("--events
// wants a file").
inline Result<void> value_given(std::string_view value, const char* message) {
  if (value.empty()) {
    return Failure{message};
  }
  return {};
}

// How messages name the option that getopt_long returned `code` for: its long form where it has
// one.
inline std::string option_name(std::span<const option> table, int code) {
  for (const option& entry : table) {
    if (entry.name != nullptr && entry.val == code) {
      return std::string("--") + entry.name;
    }
  }
  return std::string("-") + static_cast<char>(code);
}

// Takes an option getopt_long found, by its code and its value (empty for none): done, or the
// one-line reason the command line is wrong.
using OptionHandler = std::function<Result<void>(int code, std::string_view value)>;

// The words of `arguments` (without the program's name) that are not options, in order, each
// option handed to `apply` as it comes; or the first reason the command line is wrong. Options
// and words may mix (`short_options` starts with "+:"); everything after "--" is a word.
// `long_options` ends with getopt's all-zero entry.
Result<std::vector<std::string>> parse_command_line(std::span<const char* const> arguments,
                                                    const char* short_options,
                                                    std::span<const option> long_options,
                                                    const OptionHandler& apply);

}  // namespace common
