/*
 * Builds the outputs a configuration asks for and derives where MQTT keeps its unsent messages.
 * create_outputs takes check files, events file, command and MQTT in that order and returns at the
 * first failure, so what was made before it is destroyed with the local set. A check runs the same
 * tests on the settings but leaves the events file and the MQTT output unmade. The state directory
 * is looked up only when the configuration names no spool file.
 */
#include "watch/output_set.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>

#include "event_outputs/command_output.h"
#include "event_outputs/command_words.h"
#include "event_outputs/events_file.h"
#include "event_outputs/mqtt_credentials.h"
#include "watch/named_location.h"

namespace watch {

namespace {

using SetResult = common::Result<OutputSet>;

// An empty variable counts as unset. Without HOME the path starts at ".", so it depends on the
// working directory.
std::string state_directory() {
  if (const char* systemd = std::getenv("STATE_DIRECTORY"); systemd != nullptr && *systemd != 0) {
    // systemd may give several, separated by ':'; the first is this service's.
    const std::string all = systemd;
    // With no ':' find gives npos, and substr then returns the whole string.
    return all.substr(0, all.find(':'));
  }
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != 0) {
    return std::string(state) + "/quorvel-watch";
  }
  const char* home = std::getenv("HOME");
  return std::string(home != nullptr ? home : ".") + "/.local/state/quorvel-watch";
}

}  // namespace

// The port, prefix and shard are in the name so that instances sharing a state directory do not
// share a spool: shard 2 of 3 at port 1883 ends in "-2-of-3.spool". A configured path is used as
// it is, without the shard added.
std::string mqtt_spool_path(const WatchConfig& config, const event_outputs::MqttAddress& address) {
  if (!config.outputs.mqtt_spool_path.empty()) {
    return config.outputs.mqtt_spool_path;
  }
  std::string name = "mqtt-" + plain_name(address.host) + "-" + std::to_string(address.port) + "-" +
                     plain_name(address.prefix);
  if (config.shard) {
    name.append("-").append(std::to_string(config.shard->index));
    name.append("-of-").append(std::to_string(config.shard->count));
  }
  return state_directory() + "/" + name + ".spool";
}

// Keeps the configuration's order of sources and patterns; a source without patterns still gets an
// entry, with an empty list.
std::vector<event_outputs::DiscoveredSource> discovered_sources(
    const std::vector<SourceConfig>& sources) {
  std::vector<event_outputs::DiscoveredSource> discovered;
  for (const SourceConfig& source : sources) {
    event_outputs::DiscoveredSource entry{source.name, {}};
    for (const PatternConfig& pattern : source.patterns) {
      entry.patterns.push_back(pattern.name);
    }
    discovered.push_back(std::move(entry));
  }
  return discovered;
}

common::Result<OutputSet> create_outputs(const WatchConfig& config, bool check_only,
                                         const event_outputs::Log& log) {
  const OutputConfig& wanted = config.outputs;
  OutputSet set;
  if (!wanted.check_files_directory.empty()) {
    // Made in a check too. The callback holds its own copy of `log`, as it may be called after
    // this function's reference is gone.
    auto check_files = CheckFiles::create(wanted.check_files_directory, wanted.check_files_limit,
                                          [log](const std::string& line) { log(line); });
    if (!check_files) {
      return check_files.failure();
    }
    set.check_files = std::move(*check_files);
  }
  if (!wanted.events_path.empty()) {
    struct stat status {};
    // A path that does not exist passes, since stat fails on it; what is refused is something
    // already there that is not a regular file, such as a directory or a FIFO. stat follows
    // symbolic links, so a link to a regular file is accepted.
    if (::stat(wanted.events_path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
      return SetResult::failure("--events: " + wanted.events_path + " is not a regular file");
    }
    if (!check_only) {
      auto file = event_outputs::EventsFile::create(wanted.events_path, log);
      if (!file) {
        return SetResult::failure("--events: " + file.error());
      }
      set.outputs.push_back(std::move(*file));
    }
  }
  if (!wanted.exec_command.empty()) {
    auto words = event_outputs::parse_command(wanted.exec_command);
    if (!words) {
      return SetResult::failure("--exec: " + words.error());
    }
    event_outputs::CommandSettings settings;
    settings.words = *words;
    // Made in a check too: it is where a command that is not there is found out.
    auto command = event_outputs::CommandOutput::create(settings, log);
    if (!command) {
      return SetResult::failure("--exec: " + command.error());
    }
    // In a check the command output is destroyed at the end of this block.
    if (!check_only) {
      set.outputs.push_back(std::move(*command));
    }
  }
  if (!wanted.mqtt_url.empty()) {
    auto address = event_outputs::parse_mqtt_url(wanted.mqtt_url);
    if (!address) {
      return SetResult::failure("--mqtt: " + address.error());
    }
    if (!wanted.mqtt_credentials_path.empty()) {
      // Read here only to report a failure early, in a check as well; the content is dropped and
      // the output is given the file's path instead.
      if (auto credentials = event_outputs::read_mqtt_credentials(wanted.mqtt_credentials_path);
          !credentials) {
        return SetResult::failure("--mqtt-credentials: " + credentials.error());
      }
    }
    if (!check_only) {
      event_outputs::MqttSettings settings;
      settings.address = *address;
      settings.credentials_file = wanted.mqtt_credentials_path;
      settings.ca_file = wanted.mqtt_ca_path;
      settings.spool_file = mqtt_spool_path(config, *address);
      std::error_code ignored;
      // The overload with an error code does not throw on a filesystem error, and a directory that
      // is already there is no error.
      std::filesystem::create_directories(std::filesystem::path(settings.spool_file).parent_path(),
                                          ignored);
      settings.discovery = wanted.mqtt_discovery;
      auto mqtt = event_outputs::MqttOutput::create(settings, log);
      if (!mqtt) {
        return SetResult::failure("--mqtt: " + mqtt.error());
      }
      // Taken before the move below empties the pointer. The object itself does not move, so this
      // stays valid as long as `outputs` holds it.
      set.mqtt = mqtt->get();
      set.outputs.push_back(std::move(*mqtt));
    }
  } else if (wanted.mqtt_discovery || !wanted.mqtt_credentials_path.empty() ||
             !wanted.mqtt_ca_path.empty()) {
    return SetResult::failure("--mqtt-discovery, --mqtt-credentials and --mqtt-ca go with --mqtt");
  }
  return set;
}

}  // namespace watch
