#pragma once

#include <span>
#include <string>
#include <string_view>

#include "common/result.h"
#include "watch/watch_config.h"

namespace watch {

// What the command line asks for: a configuration of its own, or one from --config.
struct WatchOptions {
  WatchConfig config;
  std::string config_path;  // empty: the command line is the configuration
  bool check_config = false;
  bool list_devices = false;
  bool quiet = false;  // no log lines but faults
  bool show_help = false;
  bool show_version = false;
};

// The command line, without the program's name. With --config only --shard, --check-config and
// --quiet may go beside it; the file is read by read_config_file.
common::Result<WatchOptions> parse_watch_options(std::span<const char* const> arguments,
                                                 unsigned processors);

// A number of seconds from 0 to a day, as options and the configuration give them.
std::optional<double> parse_seconds(std::string_view text);

// "K/N", 1 <= K <= N <= 1024.
std::optional<Shard> parse_shard(std::string_view text);

// Checks what the command line and the file alike must hold: sources, each with one to three
// patterns and a threshold for every pattern, names given once: done when it does, else what
// it lacks.
common::Result<void> check_config(const WatchConfig& config);

std::string usage_text();

}  // namespace watch
