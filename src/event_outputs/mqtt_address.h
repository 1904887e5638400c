#pragma once

#include <string>
#include <string_view>

#include "common/result.h"

namespace event_outputs {

// Where the broker is and under which topic the events go, from
// mqtt://HOST[:PORT]/PREFIX or mqtts://HOST[:PORT]/PREFIX.
struct MqttAddress {
  bool tls = false;
  std::string host;    // a name or an address; an IPv6 address without its brackets
  int port = 1883;     // 1883, or 8883 for mqtts, unless given
  std::string prefix;  // one or more topic levels; "quorvel" when the URL names none
};

// The address in `url`, or one line saying what is wrong with it. A URL with a user or password
// in it is refused: they belong in a credentials file, never on a command line.
common::Result<MqttAddress> parse_mqtt_url(std::string_view url);

// "HOST:PORT" ("[::1]:1883"), as log lines name the broker.
std::string broker_name(const MqttAddress& address);

}  // namespace event_outputs
