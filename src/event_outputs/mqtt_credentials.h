#pragma once

#include <string>

#include "common/result.h"

namespace event_outputs {

struct MqttCredentials {
  std::string user;
  std::string password;
};

// The user and password for the broker from a file of lines `user=NAME` and `password=SECRET`
// (each value the rest of its line, exactly; blank lines and lines starting with # are passed
// over). A file that other users may read or write is refused, as is anything but a regular
// file; no message ever holds the password.
common::Result<MqttCredentials> read_mqtt_credentials(const std::string& path);

}  // namespace event_outputs
