#pragma once

#include <getopt.h>

#include <span>
#include <string>
#include <string_view>

// How both programs word what is wrong with a command line: one line each, in one style.
namespace common {

inline std::string wants(std::string_view option, std::string_view expected,
                         std::string_view given) {
  return std::string(option) + " wants " + std::string(expected) + ", not \"" + std::string(given) +
         "\"";
}

inline std::string wants_a_value(std::string_view option) {
  return std::string(option) + " wants a value";
}

inline std::string takes_no_value(std::string_view option) {
  return std::string(option) + " takes no value";
}

inline std::string unknown_option(std::string_view written) {
  return "unknown option " + std::string(written) + " (--help lists the options)";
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

}  // namespace common
