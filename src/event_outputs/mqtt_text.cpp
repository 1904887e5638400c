/*
 * Turns names of any content into text that MQTT takes as one topic level. topic_level() walks a
 * name character by character, and mqtt_character_length() finds each length from the lead byte
 * and has libmosquitto check it.
 */
#include "event_outputs/mqtt_text.h"

#include <mosquitto.h>

#include <cstdio>

namespace event_outputs {

namespace {

constexpr std::size_t MaxLevelBytes = 200;

// The lead byte's high bits give the length: 0xE2 masked with 0xF0 is 0xE0, so 3. A continuation
// byte such as 0x80 gives 0.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) {
    return 1;
  }
  if ((lead & 0xE0) == 0xC0) {
    return 2;
  }
  if ((lead & 0xF0) == 0xE0) {
    return 3;
  }
  if ((lead & 0xF8) == 0xF0) {
    return 4;
  }
  return 0;
}

}  // namespace

// `at` must lie inside `text`.
std::size_t mqtt_character_length(std::string_view text, std::size_t at) {
  const std::size_t length = sequence_length(static_cast<unsigned char>(text[at]));
  if (length == 0 || at + length > text.size()) {
    return 0;
  }
  return mosquitto_validate_utf8(text.data() + at, static_cast<int>(length)) == MOSQ_ERR_SUCCESS
             ? length
             : 0;
}

std::string topic_level(std::string_view name) {
  std::string level;
  for (std::size_t at = 0; at < name.size();) {
    std::size_t length = mqtt_character_length(name, at);
    const bool special = length == 1 && (name[at] == '+' || name[at] == '#' || name[at] == '/');
    const std::string_view taken = length == 0 || special ? "_" : name.substr(at, length);
    if (level.size() + taken.size() > MaxLevelBytes) {
      break;
    }
    level.append(taken);
    // A refused byte is passed over alone, so each one gives its own '_'.
    at += length == 0 ? 1 : length;
  }
  return level.empty() ? "_" : level;
}

}  // namespace event_outputs
