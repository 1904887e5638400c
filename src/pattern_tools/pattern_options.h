#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/result.h"

namespace pattern_tools {

enum class Command { Make, Check };

struct PatternOptions {
  Command command = Command::Check;
  bool show_help = false;
  bool show_version = false;
  std::string input_path;   // make: the sound; check: the pattern file
  std::string output_path;  // make: the pattern file to write
  std::optional<double> start_s;
  bool force = false;
  std::string plot_path;  // check: the picture, PNG or SVG
};

// `arguments` without the program's name: the command, then its file and options in any order.
common::Result<PatternOptions> parse_pattern_options(std::span<const char* const> arguments);

std::string usage_text();

}  // namespace pattern_tools
