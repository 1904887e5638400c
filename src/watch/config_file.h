#pragma once

#include <string>
#include <vector>

#include "common/result.h"
#include "watch/watch_config.h"

namespace watch {

// The service's configuration from a TOML file:
//
//   jobs = 4                      # comparison threads for all sources
//   reconnect = "forever"         # or a number of attempts
//   stall_timeout = 10
//   [outputs]
//   events = "/var/lib/quorvel-watch/events.jsonl"
//   exec = "/usr/local/bin/on-event --quiet"
//   mqtt = "mqtt://broker/quorvel"
//   mqtt_credentials = "/etc/quorvel-watch/mqtt-credentials"
//   mqtt_ca = "/etc/ssl/certs/ca.pem"
//   mqtt_discovery = true
//   [defaults]                    # what every source has unless it says otherwise
//   patterns = ["jingle=/etc/quorvel-watch/jingle.wav", "/etc/quorvel-watch/spot.wav"]
//   threshold = 27                # or [27, 22]
//   thresholds_file = "/etc/quorvel-watch/thresholds"  # instead: NAME THRESHOLD lines
//   gain = 0
//   speed_tolerance = 1           # the default; 0: the patterns as they are
//   speed_search = "fast"         # or "exhaustive"
//   hold_off = 0
//   silence = 0
//   every_block = false
//   follow = false
//   [[sources]]
//   name = "radio1"               # optional: the location's own name otherwise
//   location = "http://radio.example.org/live.mp3"
//   threshold = 22                # and any other key of [defaults]
//
// A key the file does not know, or a value of the wrong kind, is an error naming its line.
common::Result<WatchConfig> read_config_file(const std::string& path, unsigned processors);

// Each source's thresholds from its thresholds_file, by pattern name, as quorvel-scan
// --calibrate-output writes them: the lines to tell (a name of no pattern passed over, a pattern
// missing there at the default threshold), or the error of a file that cannot be taken.
common::Result<std::vector<std::string>> apply_threshold_files(WatchConfig& config);

}  // namespace watch
