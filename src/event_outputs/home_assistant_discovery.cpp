#include "event_outputs/home_assistant_discovery.h"

#include "common/json_text.h"
#include "common/version.h"
#include "event_outputs/mqtt_text.h"
#include "event_outputs/mqtt_topics.h"

namespace event_outputs {

std::string home_assistant_id(std::string_view text) {
  std::string id(text);
  for (char& c : id) {
    const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '_' || c == '-';
    c = kept ? c : '_';
  }
  return id.empty() ? "_" : id;
}

std::string home_assistant_state_topic(std::string_view prefix, std::string_view source) {
  return std::string(prefix) + "/" + topic_level(source) + "/homeassistant/event";
}

std::string discovery_topic(std::string_view discovery_prefix, std::string_view node,
                            std::string_view source) {
  return std::string(discovery_prefix) + "/event/" + home_assistant_id(node) + "_" +
         home_assistant_id(source) + "/config";
}

std::string discovery_config(std::string_view prefix, std::string_view node,
                             const DiscoveredSource& source) {
  const std::string node_id = home_assistant_id(node);
  const std::string version = common::json_string(common::QuorvelVersion);
  std::string config = "{\"name\":";
  config += common::json_string(source.name);
  config += ",\"unique_id\":";
  config += common::json_string("quorvel_" + node_id + "_" + home_assistant_id(source.name));
  config += ",\"state_topic\":";
  config += common::json_string(home_assistant_state_topic(prefix, source.name));
  config += ",\"qos\":1,\"event_types\":[";
  for (std::size_t index = 0; index < source.patterns.size(); ++index) {
    config += index == 0 ? "" : ",";
    config += common::json_string(source.patterns[index]);
  }
  config += "],\"availability_topic\":";
  config += common::json_string(status_topic(prefix));
  config += ",\"payload_available\":\"online\",\"payload_not_available\":\"offline\"";
  config += ",\"device\":{\"identifiers\":[";
  config += common::json_string("quorvel_" + node_id);
  config += "],\"name\":";
  config += common::json_string("Quorvel on " + std::string(node));
  config += ",\"manufacturer\":\"Quorvel\",\"model\":\"quorvel-watch\",\"sw_version\":";
  config += version;
  config += "},\"origin\":{\"name\":\"quorvel-watch\",\"sw_version\":";
  config += version;
  config += "}}";
  return config;
}

std::string home_assistant_event(const Event& event) {
  std::string payload = "{\"event_type\":" + common::json_string(event.pattern);
  const std::size_t open = event.json.find('{');
  if (open == std::string::npos) {
    return payload + "}";
  }
  const std::string_view rest = std::string_view(event.json).substr(open + 1);
  const bool empty_object = rest.find_first_not_of(" \t") == std::string_view::npos ||
                            rest[rest.find_first_not_of(" \t")] == '}';
  return payload + (empty_object ? "" : ",") + std::string(rest);
}

}  // namespace event_outputs
