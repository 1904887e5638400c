// libFuzzer target: what an operator writes for the event outputs (a command for --exec, an
// MQTT URL) and the names that become topic levels, on any bytes. A command parses into
// words or one line; a URL gives a host, a port in range and a prefix the broker takes; a name
// becomes one level the broker takes; JSON strings are UTF-8.
#include <mosquitto.h>

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/json_text.h"
#include "common/shown_text.h"
#include "event_outputs/command_words.h"
#include "event_outputs/mqtt_address.h"
#include "event_outputs/mqtt_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto words = event_outputs::parse_command(text);
  if (words) {
    std::size_t bytes = 0;
    for (const std::string& word : *words) {
      bytes += word.size();
    }
    assert(!words->empty() && bytes <= text.size());
  } else {
    assert(words.error().find('\n') == std::string::npos);
  }

  const auto address = event_outputs::parse_mqtt_url(text);
  if (address) {
    assert(!address->host.empty() && address->port >= 1 && address->port <= 65535);
    const std::string topic = address->prefix + "/status";
    assert(mosquitto_pub_topic_check2(topic.data(), topic.size()) == MOSQ_ERR_SUCCESS);
    assert(mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) ==
           MOSQ_ERR_SUCCESS);
  } else {
    assert(address.error().find('\n') == std::string::npos || text.find('\n') != text.npos);
  }

  const std::string level = event_outputs::topic_level(text);
  const std::string topic = "quorvel/" + level;
  assert(!level.empty() && level.size() <= 200);
  assert(mosquitto_pub_topic_check2(topic.data(), topic.size()) == MOSQ_ERR_SUCCESS);
  assert(mosquitto_validate_utf8(topic.data(), static_cast<int>(topic.size())) == MOSQ_ERR_SUCCESS);
  assert(level.find('/') == std::string::npos);

  if (size <= 4096) {
    const std::string json = common::json_string(text);
    assert(json.size() >= 2 && json.front() == '"' && json.back() == '"');
    for (std::size_t at = 0; at < json.size();) {
      const std::size_t length = common::utf8_length(std::string_view(json).substr(at));
      assert(length > 0 && static_cast<unsigned char>(json[at]) >= 0x20);
      at += length;
    }
  }
  return 0;
}
