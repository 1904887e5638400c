/*
 * Builds the topics for events and for the service's status; event names go through topic_level(),
 * while the prefix is used as it stands.
 */
#include "event_outputs/mqtt_topics.h"

#include "event_outputs/mqtt_text.h"

namespace event_outputs {

std::string event_topic(std::string_view prefix, const Event& event) {
  return std::string(prefix) + "/" + topic_level(event.source) + "/" +
         topic_level(event.pattern.empty() ? event.type : event.pattern);
}

std::string status_topic(std::string_view prefix) {
  return std::string(prefix) + "/status";
}

}  // namespace event_outputs
