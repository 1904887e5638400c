#pragma once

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

}  // namespace common
