#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"

namespace event_outputs {

// The words of a command as an option or a config file writes it, run without a shell:
// - words are separated by whitespace (spaces, tabs, newlines);
// - '...' and "..." keep what they enclose as it is: whitespace, the other quote, anything;
// - quoted and unquoted parts next to each other make one word ('a b'"'"c is a b'c); "" or ''
//   alone is an empty word;
// - nothing else is special: $, *, ~, \, ;, |, > and the rest are ordinary characters, and
//   nothing is expanded.
// An empty command or a quote left open is refused with one line.
common::Result<std::vector<std::string>> parse_command(std::string_view text);

}  // namespace event_outputs
