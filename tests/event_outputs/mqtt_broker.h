#pragma once

#include <memory>
#include <string>
#include <vector>

#include "support/child_process.h"
#include "support/scratch_directory.h"

namespace event_outputs_testing {

using testing_support::ChildProcess;
using testing_support::Patience;
using testing_support::ScratchDirectory;

struct BrokerOptions {
  // Sessions and their queued messages kept across a kill -9 (saved after every change), so
  // that a persistent subscriber misses nothing while the broker is restarted.
  bool persistent = false;
  // A user with this password, and no anonymous clients.
  std::string user;
  std::string password;
  // A second listener speaking TLS with a certificate for "localhost" made by a CA of the
  // test's own (ca_file()).
  bool tls = false;
};

// A Mosquitto broker of the test's own on free ports of 127.0.0.1, its configuration, password
// file, certificates and persistence in `directory`.
class MqttBroker {
 public:
  MqttBroker(const ScratchDirectory& directory, BrokerOptions options = {});
  ~MqttBroker();
  MqttBroker(const MqttBroker&) = delete;
  MqttBroker& operator=(const MqttBroker&) = delete;

  // Starts it (again, on the same ports) and waits until it takes connections.
  void start();
  // kill -9: it goes without a word to anyone.
  void kill();
  // SIGSTOP: connections stay open, and what comes in is neither read nor acknowledged.
  void pause() const;
  // Whether what a client sent lies unread at the broker's end of a connection.
  bool has_unread_input() const;
  // A retained message from mosquitto_pub: a subscriber that has it is subscribed.
  void publish_retained(const std::string& topic, const std::string& payload) const;

  int port() const { return port_; }
  int tls_port() const { return tls_port_; }
  std::string url(const std::string& prefix) const;
  std::string tls_url(const std::string& host, const std::string& prefix) const;
  std::string ca_file() const;
  std::string log() const;

 private:
  void write_configuration() const;
  void make_certificates() const;

  const ScratchDirectory& directory_;
  BrokerOptions options_;
  int port_;
  int tls_port_ = 0;
  std::unique_ptr<ChildProcess> broker_;
};

// mosquitto_sub beside the test, subscribed with QoS 1 to `filter`: every message it receives
// is a line "QOS RETAINED TOPIC PAYLOAD". With an id, its session stays at the broker while it
// is away (clean session off).
class Subscriber {
 public:
  Subscriber(const MqttBroker& broker, const std::string& filter, const std::string& id = "",
             const BrokerOptions& login = {});
  ~Subscriber();
  Subscriber(const Subscriber&) = delete;
  Subscriber& operator=(const Subscriber&) = delete;

  std::vector<std::string> lines() const;
  // Waits for a line equal to `line`.
  bool saw(const std::string& line, std::chrono::milliseconds limit = Patience) const;
  // Lines that start with `start`.
  std::vector<std::string> lines_starting(const std::string& start) const;
  // Ends it; what it received stays readable.
  void stop();

 private:
  std::unique_ptr<ChildProcess> run_;
  bool stopped_ = false;
};

}  // namespace event_outputs_testing
