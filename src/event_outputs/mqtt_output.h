#pragma once

#include <chrono>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "common/result.h"
#include "event_outputs/delivery_queue.h"
#include "event_outputs/drop_count.h"
#include "event_outputs/event_output.h"
#include "event_outputs/home_assistant_discovery.h"
#include "event_outputs/mqtt_address.h"
#include "event_outputs/mqtt_connection.h"

namespace event_outputs {

struct MqttSettings {
  MqttAddress address;           // parse_mqtt_url's
  std::string credentials_file;  // read_mqtt_credentials; empty: no user
  std::string ca_file;           // mqtts only: the broker's CA; empty: the system's CA store
  std::string spool_file;        // empty: undelivered events are kept in memory only
  std::size_t queue_capacity = 10000;
  bool discovery = false;  // Home Assistant MQTT discovery
  std::string discovery_prefix = "homeassistant";
  std::string node;       // this service in discovery; empty: the host's name
  std::string client_id;  // empty: "quorvel-" and random letters
};

// Events published to an MQTT broker, QoS 1: each to its event topic (PREFIX/SOURCE/PATTERN),
// with PREFIX/status retained "online" while connected and "offline" after (the last will when
// the service vanishes). A broker away (or never there yet) is tried again after 1 s, doubling
// to 60 s; what it has not acknowledged waits in a bounded queue and the spool, so that it is
// delivered when the broker is back, after a restart of the service too. With discovery, Home
// Assistant gets an `event` entity per source (describe_sources) and each detection on its state
// topic.
class MqttOutput : public EventOutput {
 public:
  // Refuses a credentials file that is not safe or not readable, a CA file that cannot be read
  // or for mqtt://, and a spool that cannot be used; a broker away at the start is no error.
  static common::Result<std::unique_ptr<MqttOutput>> create(MqttSettings settings, Log log);
  MqttOutput(const MqttOutput&) = delete;
  MqttOutput& operator=(const MqttOutput&) = delete;
  ~MqttOutput() override;

  void send(const Event& event) override;
  // Delivers what is queued while the broker takes it, then publishes "offline" and
  // disconnects; at the deadline it lets go (the broker sends the will) and what is left stays
  // in the spool.
  void finish(std::chrono::steady_clock::time_point deadline) override;
  // The sources and their patterns, for discovery: each gets its entity, and one no longer
  // among them loses its entity. Returns at once; nothing without discovery.
  void describe_sources(std::vector<DiscoveredSource> sources);

 private:
  using Clock = std::chrono::steady_clock;
  MqttOutput(MqttSettings settings, MqttConnectionSettings connection_settings, DeliveryQueue queue,
             int wake, Log log);
  void run();
  void take_inbox();
  void connect(Clock::time_point now);
  void connection_failed(Clock::time_point now, std::string reason);
  void on_connected();
  void publish_waiting();
  void publish_discovery();
  void take_acknowledgements();
  void sync_spool(Clock::time_point now);
  void note(std::string line);
  void finish_up();
  void wait(Clock::time_point now);

  const MqttSettings settings_;
  const MqttConnectionSettings connection_settings_;
  const std::string broker_;  // "MQTT broker HOST:PORT", as log lines start
  const int wake_;            // an eventfd: events, sources, or finish()
  Log log_;

  // Shared with the callers.
  std::mutex mutex_;
  std::deque<Event> inbox_;
  std::size_t inbox_dropped_ = 0;
  std::optional<std::vector<DiscoveredSource>> new_sources_;
  bool stopping_ = false;
  Clock::time_point deadline_;

  // The thread's alone.
  DeliveryQueue queue_;
  DropCount drops_;
  std::unique_ptr<MqttConnection> connection_;
  Clock::time_point attempt_started_;
  Clock::time_point next_attempt_;
  std::chrono::seconds back_off_{1};
  bool announced_ = false;  // this connection's online status and discovery are sent
  bool ever_connected_ = false;
  std::string outage_reason_;  // the last failure logged in this outage; empty when none
  std::vector<DiscoveredSource> sources_;
  std::vector<std::string> cleared_topics_;  // discovery configs to empty
  bool discovery_due_ = false;
  Clock::time_point spool_retry_at_;
  bool spool_failing_ = false;
  bool stopping_seen_ = false;
  Clock::time_point deadline_seen_;
  std::optional<int> offline_message_;  // the closing "offline" status, published
  bool done_ = false;
  std::thread runner_;
};

}  // namespace event_outputs
