#pragma once

#include <poll.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "event_outputs/mqtt_address.h"
#include "event_outputs/mqtt_credentials.h"

struct mosquitto;

namespace event_outputs {

struct MqttConnectionSettings {
  MqttAddress address;
  std::string client_id;
  std::optional<MqttCredentials> credentials;
  std::string ca_file;     // mqtts: the broker's CA; empty: the system's CA store
  std::string will_topic;  // gets a retained "offline" from the broker when we vanish
  int keepalive_s = 30;
};

// One connection to the broker (a libmosquitto client of its own, so that nothing of an earlier
// connection is sent again behind the caller's back), driven by the caller's poll loop on one
// thread. mqtts verifies the broker's certificate and its name.
class MqttConnection {
 public:
  // Looks the host up and starts connecting without waiting for the broker. Failure: why it
  // could not even start (a name not found, a CA file that cannot be read).
  static common::Result<std::unique_ptr<MqttConnection>> start(
      const MqttConnectionSettings& settings);
  MqttConnection(const MqttConnection&) = delete;
  MqttConnection& operator=(const MqttConnection&) = delete;
  // Closes the socket; without disconnect() first the broker sends the will.
  ~MqttConnection();

  // The broker has accepted us.
  bool connected() const { return connected_ && failure_.empty(); }
  // Why the connection failed or was refused; empty while it holds.
  const std::string& failure() const { return failure_; }
  // What to poll for; fd -1 when there is no socket.
  pollfd poll_entry() const;
  // After poll: reads and writes what is due and keeps the connection alive.
  void handle(short returned_events);

  // Publishes with QoS 1: the message id, or the libmosquitto error. A message the broker
  // could never take (a payload too large, a topic it refuses) is told apart by
  // message_at_fault().
  int publish(const std::string& topic, std::string_view payload, bool retain, int& message_id);
  static bool message_at_fault(int error);
  static std::string error_text(int error);
  // The message ids the broker has acknowledged since the last call.
  std::vector<int> take_acknowledged();
  // Ends the connection cleanly (the will is not sent).
  void disconnect();
  // Takes the connection as failed for `reason` (the first reason stays).
  void fail(std::string reason);

 private:
  explicit MqttConnection(mosquitto* client) : client_(client) {}
  static void on_connect(mosquitto* client, void* self, int code);
  static void on_disconnect(mosquitto* client, void* self, int code);
  static void on_publish(mosquitto* client, void* self, int message_id);
  static void on_log(mosquitto* client, void* self, int level, const char* text);
  void fail_with(int error);

  mosquitto* client_;
  bool connected_ = false;
  std::string failure_;
  std::string last_error_log_;  // libmosquitto's own words for a TLS or socket error
  std::vector<int> acknowledged_;
};

}  // namespace event_outputs
