#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace event_outputs {

// The length of the character at `at` in `text` when it is one that MQTT takes in a topic (well
// formed UTF-8, not a control character, not a non-character: the broker library's own rule),
// else 0.
std::size_t mqtt_character_length(std::string_view text, std::size_t at);

// `name` as one topic level: each character that MQTT does not take, and each '+', '#' and '/'
// (wildcards and the level separator), becomes '_'; an empty name is "_". At most 200 bytes,
// cut between characters, so that no name can make a topic the broker refuses.
std::string topic_level(std::string_view name);

}  // namespace event_outputs
