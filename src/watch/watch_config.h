#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "block_stream/detection_options.h"
#include "common/result.h"

namespace watch {

// A pattern to watch for, by the name its events carry.
struct PatternConfig {
  std::string name;  // the file's stem unless named NAME=FILE
  std::string path;
  bool operator==(const PatternConfig&) const = default;
};

// What a source is, by how its location is written.
enum class SourceKind { StandardInput, Path, Network, Device };

// One source to watch and how it is compared.
struct SourceConfig {
  std::string name;
  std::string location;  // "-", a path, an http(s):// URL, device:NAME
  SourceKind kind = SourceKind::Path;
  std::vector<PatternConfig> patterns;
  std::vector<unsigned> thresholds{27};  // one for every pattern, or one per pattern
  // thresholds_file: each pattern's threshold by name, read into `thresholds` once the
  // configuration is read (apply_threshold_files).
  std::string thresholds_path;
  block_stream::GainSetting gain;      // off or fixed: a live source cannot be read twice
  double speed_tolerance_percent = 1;  // live sources often run off speed; 0: exact speed
  double hold_off_s = 0;               // repeats of a pattern within it fold into the first
  double silence_s = 0;                // 0: dead air is not reported
  bool every_block = false;            // an event per detecting block, not per occurrence
  bool follow = false;                 // a file read on as it grows
  // How the speeds within the tolerance are searched.
  block_stream::SpeedSearch speed_search = block_stream::SpeedSearch::CoarseToFine;
  bool operator==(const SourceConfig&) const = default;

  unsigned threshold(std::size_t pattern) const {
    return thresholds.size() == 1 ? thresholds[0] : thresholds[pattern];
  }
};

inline constexpr unsigned MostCheckFiles = 1'000'000;

struct OutputConfig {
  std::string events_path;  // appended; empty: none
  std::string exec_command;
  std::string mqtt_url;
  std::string mqtt_credentials_path;
  std::string mqtt_ca_path;
  std::string mqtt_spool_path;  // empty: one in the service's state directory
  bool mqtt_discovery = false;
  std::string check_files_directory;  // a check file per detection there; empty: none
  unsigned check_files_limit = 1000;  // sound files the directory may hold
  bool operator==(const OutputConfig&) const = default;
};

// This instance's share of the sources: those whose name falls to shard `index` of `count`.
struct Shard {
  unsigned index = 1;  // from 1
  unsigned count = 1;
  bool operator==(const Shard&) const = default;
};

struct WatchConfig {
  std::vector<SourceConfig> sources;
  OutputConfig outputs;
  unsigned jobs = 1;            // comparison threads shared by every source
  int reconnect_attempts = -1;  // after a source fails; -1: for ever
  double stall_timeout_s = 10;  // a network source silent this long has failed
  std::optional<Shard> shard;
};

// Whether this instance watches the source named `name`: by a hash of the name, so that adding
// or removing a source moves no other between instances.
bool in_shard(const std::string& name, const Shard& shard);

// The sources this instance watches.
std::vector<SourceConfig> sources_of_shard(const WatchConfig& config);

// Each pattern given as a directory replaced by the files it holds, in the order of their names,
// each named by its stem: what `-p DIR` and `pattern = "DIR"` mean. A directory given a name of
// its own, or one that cannot be listed or holds nothing, is a failure.
common::Result<void> list_pattern_directories(WatchConfig& config);

}  // namespace watch
