#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "event_outputs/event_output.h"

namespace event_outputs {

// A source as Home Assistant learns of it: one `event` entity whose event types are the
// names of its patterns.
struct DiscoveredSource {
  std::string name;
  std::vector<std::string> patterns;
};

// `text` as Home Assistant takes it in an id (node ids, object ids): letters, digits, '_' and
// '-', anything else '_'.
std::string home_assistant_id(std::string_view text);

// Where a source's detections go for its entity: PREFIX/SOURCE/homeassistant/event, a level
// deeper than any event topic so that no pattern's name can meet it.
std::string home_assistant_state_topic(std::string_view prefix, std::string_view source);

// DISCOVERY_PREFIX/event/NODE_SOURCE/config, retained; an empty payload there removes the
// entity.
std::string discovery_topic(std::string_view discovery_prefix, std::string_view node,
                            std::string_view source);

// The entity's configuration: its state topic, the pattern names as event types, availability
// from PREFIX/status (online, offline), and one device per node ("Quorvel on NODE") holding
// an entity per source.
std::string discovery_config(std::string_view prefix, std::string_view node,
                             const DiscoveredSource& source);

// A detection as the entity's state topic wants it: the event's own JSON with "event_type"
// (the pattern's name) first, its other fields becoming the event's attributes.
std::string home_assistant_event(const Event& event);

}  // namespace event_outputs
