/*
 * Turns a TOML file into a WatchConfig, or into one error message that names the file and, where
 * it can, the line. read_config_file parses the text, then a Reader walks the tables: [defaults]
 * is read first, and each source starts as a copy of it that its own keys overwrite. A bad value
 * throws a Problem from however deep the walk is, and read_config_file turns that into a failed
 * result, so no half-read configuration gets out. apply_threshold_files is a separate step on the
 * finished configuration, since it needs each source's final patterns.
 */
#include "watch/config_file.h"

#include <toml++/toml.h>

#include <filesystem>
#include <set>
#include <sstream>

#include "block_stream/threshold_file.h"
#include "watch/named_location.h"
#include "watch/watch_options.h"

namespace watch {

namespace {

using ConfigResult = common::Result<WatchConfig>;

// A problem at a place in the file: "FILE:LINE: what".
struct Problem {
  // Finished text, place included, because the handler in read_config_file no longer knows which
  // node was refused.
  std::string message;
};

// The line is that of the node passed in, so a bad item in a list spread over several lines is
// reported at the item's own line.
std::string where(const std::string& path, const toml::node& node) {
  const toml::source_region& region = node.source();
  return path + ":" + std::to_string(region.begin.line);
}

class Reader {
 public:
  explicit Reader(std::string path) : path_(std::move(path)) {}

  // Never returns: the callers rely on the throw and read the value right after a failed check
  // without an else.
  void fail(const toml::node& node, const std::string& message) const {
    throw Problem{where(path_, node) + ": " + message};
  }

  std::string text(const toml::node& node, const std::string& key) const {
    if (!node.is_string()) {
      fail(node, key + " wants a string");
    }
    return *node.value<std::string>();
  }
  bool boolean(const toml::node& node, const std::string& key) const {
    if (!node.is_boolean()) {
      fail(node, key + " wants true or false");
    }
    return *node.value<bool>();
  }
  // Takes integers as well as floats, so `gain = 3` and `gain = 3.5` both work.
  double number(const toml::node& node, const std::string& key) const {
    if (!node.is_number()) {
      fail(node, key + " wants a number");
    }
    return *node.value<double>();
  }
  double seconds(const toml::node& node, const std::string& key) const {
    const double value = number(node, key);
    // The range check is parse_seconds's, which takes text, so the number is written out first:
    // 2.5 goes in as "2.500000". Only the verdict is used; the value returned is the one from the
    // file, not rounded to six decimals.
    const auto checked = parse_seconds(std::to_string(value));
    if (!checked) {
      fail(node, key + " wants a number of seconds from 0 to 86400");
    }
    return value;
  }
  // A lone string counts as a list of one. An empty list gives an empty vector, so a caller that
  // needs at least one item has to check for itself.
  std::vector<std::string> texts(const toml::node& node, const std::string& key) const {
    std::vector<std::string> values;
    if (node.is_string()) {
      values.push_back(*node.value<std::string>());
    } else if (const toml::array* array = node.as_array()) {
      for (const toml::node& item : *array) {
        values.push_back(text(item, key));
      }
    } else {
      fail(node, key + " wants a string or a list of strings");
    }
    return values;
  }

  // A key of [defaults] or of a source; false when `key` is none of them.
  bool source_key(const std::string& key, const toml::node& node, SourceConfig& source) const {
    if (key == "patterns") {
      // A source's list replaces the one copied from [defaults] instead of adding to it.
      source.patterns.clear();
      for (const std::string& text_value : texts(node, key)) {
        auto pattern = parse_pattern(text_value);
        if (!pattern) {
          fail(node, pattern.error());
        }
        source.patterns.push_back(*pattern);
      }
    } else if (key == "threshold") {
      std::vector<unsigned> thresholds;
      const auto add = [&](const toml::node& item) {
        const std::optional<std::int64_t> value = item.value<std::int64_t>();
        // The type test comes first because value() may be empty for other types, and because it
        // can convert a float: 27.0 is refused here although it would convert to 27.
        if (!item.is_integer() || *value < 0 || *value > 99) {
          fail(item, "threshold wants numbers from 0 to 99");
        }
        thresholds.push_back(static_cast<unsigned>(*value));
      };
      if (const toml::array* array = node.as_array()) {
        for (const toml::node& item : *array) {
          add(item);
        }
      } else {
        add(node);
      }
      // Reached only with `threshold = []`, as a single number has added itself or failed. `27`
      // gives {27} and `[27, 22]` gives {27, 22}.
      if (thresholds.empty()) {
        fail(node, "threshold wants one number, or one per pattern");
      }
      source.thresholds = thresholds;
    } else if (key == "thresholds_file") {
      source.thresholds_path = text(node, key);
    } else if (key == "gain") {
      const double db = number(node, key);
      if (db < -block_stream::HighestGainDb || db > block_stream::HighestGainDb) {
        fail(node, "gain wants a number of dB from -60 to 60");
      }
      // Zero gives the default-built setting and not a Fixed gain of 0 dB. It also lets a source
      // undo a fixed gain copied from [defaults].
      source.gain = db == 0 ? block_stream::GainSetting{}
                            : block_stream::GainSetting{block_stream::GainSetting::Mode::Fixed, db};
    } else if (key == "speed_tolerance") {
      const double percent = number(node, key);
      if (percent < 0 || percent > block_stream::HighestSpeedTolerancePercent) {
        fail(node, "speed_tolerance wants a percentage from 0 to 5");
      }
      source.speed_tolerance_percent = percent;
    } else if (key == "speed_search") {
      const auto search = block_stream::speed_search_named(text(node, key));
      if (!search) {
        fail(node, "speed_search wants \"fast\" or \"exhaustive\"");
      }
      source.speed_search = *search;
    } else if (key == "hold_off") {
      source.hold_off_s = seconds(node, key);
    } else if (key == "silence") {
      source.silence_s = seconds(node, key);
    } else if (key == "every_block") {
      source.every_block = boolean(node, key);
    } else if (key == "follow") {
      source.follow = boolean(node, key);
    } else {
      // No error here, because only the caller knows whether to blame [defaults] or a source.
      return false;
    }
    return true;
  }

  void outputs(const toml::table& table, OutputConfig& outputs) const {
    for (const auto& [key_node, node] : table) {
      const std::string key(key_node.str());
      if (key == "events") {
        outputs.events_path = text(node, key);
      } else if (key == "exec") {
        outputs.exec_command = text(node, key);
      } else if (key == "mqtt") {
        outputs.mqtt_url = text(node, key);
      } else if (key == "mqtt_credentials") {
        outputs.mqtt_credentials_path = text(node, key);
      } else if (key == "mqtt_ca") {
        outputs.mqtt_ca_path = text(node, key);
      } else if (key == "mqtt_spool") {
        outputs.mqtt_spool_path = text(node, key);
      } else if (key == "mqtt_discovery") {
        outputs.mqtt_discovery = boolean(node, key);
      } else if (key == "check_files") {
        outputs.check_files_directory = text(node, key);
      } else if (key == "check_files_limit") {
        const std::optional<std::int64_t> limit = node.value<std::int64_t>();
        // The dereferences depend on the integer test before them, which ends the condition for
        // other types.
        if (!node.is_integer() || *limit < 1 || *limit > MostCheckFiles) {
          fail(node, "check_files_limit wants a number from 1 to 1000000");
        }
        outputs.check_files_limit = static_cast<unsigned>(*limit);
      } else {
        fail(node, "[outputs] has no key " + key);
      }
    }
  }

  WatchConfig read(const toml::table& root, unsigned processors) const {
    WatchConfig config;
    // Stands unless the file has a jobs key.
    config.jobs = processors;
    SourceConfig defaults;
    // Read ahead of the loop over the other keys, because source() copies the defaults as they are
    // at that moment. A [defaults] table written below the sources therefore still applies to all
    // of them.
    if (const toml::node* node = root.get("defaults")) {
      const toml::table* table = node->as_table();
      if (table == nullptr) {
        fail(*node, "defaults wants a table ([defaults])");
      }
      for (const auto& [key_node, value] : *table) {
        if (!source_key(std::string(key_node.str()), value, defaults)) {
          fail(value, "[defaults] has no key " + std::string(key_node.str()));
        }
      }
    }
    for (const auto& [key_node, node] : root) {
      const std::string key(key_node.str());
      if (key == "defaults") {
        continue;
      }
      if (key == "jobs") {
        const std::optional<std::int64_t> jobs = node.value<std::int64_t>();
        if (!node.is_integer() || *jobs < 1 || *jobs > 1024) {
          fail(node, "jobs wants a number from 1 to 1024");
        }
        config.jobs = static_cast<unsigned>(*jobs);
      } else if (key == "reconnect") {
        if (node.is_string() && *node.value<std::string>() == "forever") {
          // -1 stands for no limit. A negative number in the file is refused below, so `reconnect
          // = -1` is no second way to write it.
          config.reconnect_attempts = -1;
        } else if (node.is_integer() && *node.value<std::int64_t>() >= 0) {
          config.reconnect_attempts = static_cast<int>(*node.value<std::int64_t>());
        } else {
          fail(node, "reconnect wants a number of attempts, or \"forever\"");
        }
      } else if (key == "stall_timeout") {
        config.stall_timeout_s = seconds(node, key);
        // seconds() lets 0 through, which hold_off and silence may have but this key may not. The
        // value is already stored, but the throw discards the whole configuration.
        if (config.stall_timeout_s < 1) {
          fail(node, "stall_timeout wants a number of seconds from 1 to 86400");
        }
      } else if (key == "shard") {
        const auto shard = parse_shard(text(node, key));
        if (!shard) {
          fail(node, "shard wants \"K/N\", this instance's share K of N");
        }
        config.shard = shard;
      } else if (key == "outputs") {
        const toml::table* table = node.as_table();
        if (table == nullptr) {
          fail(node, "outputs wants a table ([outputs])");
        }
        outputs(*table, config.outputs);
      } else if (key == "sources") {
        const toml::array* array = node.as_array();
        if (array == nullptr || !array->is_array_of_tables()) {
          fail(node, "sources wants tables ([[sources]])");
        }
        for (const toml::node& item : *array) {
          // as_table() cannot be null here, since the array was checked to hold tables only.
          config.sources.push_back(source(*item.as_table(), defaults));
        }
      } else {
        fail(node, "the file has no key " + key);
      }
    }
    return config;
  }

  SourceConfig source(const toml::table& table, const SourceConfig& defaults) const {
    // Starting from a copy means that a key the source leaves out keeps its default, while the
    // defaults stay unchanged for the next source.
    SourceConfig configured = defaults;
    std::string name;
    const toml::node* location = table.get("location");
    // With no location node to point at, the error takes the line of the source's table.
    if (location == nullptr) {
      fail(table, "a source wants a location (location = \"...\")");
    }
    for (const auto& [key_node, node] : table) {
      const std::string key(key_node.str());
      if (key == "name") {
        name = text(node, key);
        // An empty name is not a plain name, so `name = ""` fails. After the loop, an empty name
        // therefore means that the key was absent.
        if (!is_plain_name(name)) {
          fail(node, "name wants letters, digits, '.', '_' and '-' only");
        }
      } else if (key != "location" && !source_key(key, node, configured)) {
        fail(node, "a source has no key " + key);
      }
    }
    const std::string where_text = text(*location, "location");
    // Joined into the NAME=LOCATION form so that parse_source applies the same rules as elsewhere.
    // It splits at the first '=', so name "a" with location "x=y" becomes "a=x=y" and the location
    // stays "x=y". Without a name key, the location text may itself carry a NAME= prefix.
    auto parsed = parse_source(name.empty() ? where_text : name + "=" + where_text);
    if (!parsed) {
      fail(*location, parsed.error());
    }
    // Just these three fields are taken over; assigning the whole parsed source would wipe out the
    // defaults and keys read above.
    configured.name = parsed->name;
    configured.location = parsed->location;
    configured.kind = parsed->kind;
    // Drops a follow from [defaults], or from the source itself, without an error, so `follow =
    // true` can be a default for a mix of files and streams.
    if (configured.kind != SourceKind::Path) {
      configured.follow = false;
    }
    return configured;
  }

 private:
  std::string path_;
};

}  // namespace

common::Result<WatchConfig> read_config_file(const std::string& path, unsigned processors) {
  // A FIFO or a device would be read without end.
  std::error_code error_code;
  // The error_code overloads keep these tests from throwing. A path that does not exist passes on
  // to the parser, whose error then reports it.
  if (std::filesystem::exists(path, error_code) &&
      !std::filesystem::is_regular_file(path, error_code)) {
    return ConfigResult::failure("cannot read the configuration " + path +
                                 ": it is not a regular file");
  }
  toml::table root;
  try {
    root = toml::parse_file(path);
  } catch (const toml::parse_error& error) {
    std::ostringstream message;
    if (error.source().begin.line == 0) {
      message << "cannot read the configuration " << path << ": " << error.description();
    } else {
      message << path << ":" << error.source().begin.line << ": " << error.description();
    }
    return ConfigResult::failure(message.str());
  }
  try {
    WatchConfig config = Reader(path).read(root, processors);
    // Runs before check_config, so that the check sees the configuration as this step leaves it.
    // Errors from either carry the path but no line, as they no longer concern a single node.
    if (const auto listed = list_pattern_directories(config); !listed) {
      return ConfigResult::failure(path + ": " + listed.error());
    }
    if (const auto checked = check_config(config); !checked) {
      return ConfigResult::failure(path + ": " + checked.error());
    }
    return config;
  } catch (const Problem& problem) {
    return ConfigResult::failure(problem.message);
  }
}

// Changes the sources in place, one after another. On failure the sources before the bad one
// already have their new thresholds, so the caller should drop the configuration, as load_config
// does.
common::Result<std::vector<std::string>> apply_threshold_files(WatchConfig& config) {
  std::vector<std::string> notes;
  for (SourceConfig& source : config.sources) {
    if (source.thresholds_path.empty()) {
      continue;
    }
    std::vector<std::string> names;
    for (const PatternConfig& pattern : source.patterns) {
      names.push_back(pattern.name);
    }
    auto named = block_stream::read_threshold_file(source.thresholds_path, names,
                                                   block_stream::DefaultThreshold);
    if (!named) {
      return common::Result<std::vector<std::string>>::failure(source.name + ": " + named.error());
    }
    for (const std::string& note : named->notes) {
      // Sources can share one thresholds_file through [defaults], so the prefix tells which of
      // them a note is about.
      notes.push_back(source.name + ": " + note);
    }
    // Replaces whatever the threshold key had set.
    source.thresholds = named->thresholds;
  }
  return notes;
}

}  // namespace watch
