#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/result.h"
#include "event_outputs/event_output.h"
#include "event_outputs/mqtt_output.h"
#include "watch/check_files.h"
#include "watch/watch_config.h"

namespace watch {

// The outputs a configuration asks for, beside standard output.
struct OutputSet {
  std::vector<std::unique_ptr<event_outputs::EventOutput>> outputs;
  event_outputs::MqttOutput* mqtt = nullptr;  // among them, for discovery; null: none
  std::unique_ptr<CheckFiles> check_files;    // null: none asked for
};

// Each output checked and, unless `check_only`, made and started. A file, a command or a
// broker's address that cannot be used is an error; a broker away at the start is not.
common::Result<OutputSet> create_outputs(const WatchConfig& config, bool check_only,
                                         const event_outputs::Log& log);

// Where the MQTT output keeps what the broker has not taken: the configuration's file, else
// one for this broker, prefix and share in the service's state directory ($STATE_DIRECTORY,
// else $XDG_STATE_HOME/quorvel-watch, else ~/.local/state/quorvel-watch).
std::string mqtt_spool_path(const WatchConfig& config, const event_outputs::MqttAddress& address);

// Home Assistant's view of the sources: each with its patterns' names.
std::vector<event_outputs::DiscoveredSource> discovered_sources(
    const std::vector<SourceConfig>& sources);

}  // namespace watch
