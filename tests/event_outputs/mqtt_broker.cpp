#include "mqtt_broker.h"

#include <csignal>
#include <cstdio>
#include <sstream>
#include <stdexcept>

#include "support/child_process.h"
#include "support/test_files.h"

namespace event_outputs_testing {

using testing_support::free_port;
using testing_support::lines_of;
using testing_support::poll_until;
using testing_support::port_answers;
using testing_support::read_text;
using testing_support::write_text;

namespace {

void run_quietly(const std::vector<std::string>& words, const std::string& directory = "") {
  if (testing_support::run_program(words, {.directory = directory, .quiet = true}) != 0) {
    throw std::runtime_error("failed: " + words[0]);
  }
}

}  // namespace

MqttBroker::MqttBroker(const ScratchDirectory& directory, BrokerOptions options)
    : directory_(directory), options_(std::move(options)), port_(free_port()) {
  if (!testing_support::have_programs({"mosquitto", "mosquitto_sub"})) {
    throw std::runtime_error("mosquitto is missing (Debian: mosquitto, mosquitto-clients)");
  }
  if (options_.tls) {
    tls_port_ = free_port();
    make_certificates();
  }
  if (!options_.user.empty()) {
    run_quietly({"mosquitto_passwd", "-b", "-c", directory_.file("passwords"), options_.user,
                 options_.password});
  }
  write_configuration();
  start();
}

MqttBroker::~MqttBroker() {
  kill();
}

void MqttBroker::write_configuration() const {
  std::string configuration =
      "per_listener_settings false\n"
      "user root\n"
      "log_dest file " +
      directory_.file("mosquitto.log") +
      "\n"
      "log_type all\n"
      "max_queued_messages 100000\n"
      "listener " +
      std::to_string(port_) + " 127.0.0.1\n";
  if (options_.tls) {
    configuration += "listener " + std::to_string(tls_port_) + " 127.0.0.1\n" + "cafile " +
                     ca_file() + "\n" + "certfile " + directory_.file("server.pem") + "\n" +
                     "keyfile " + directory_.file("server.key") + "\n";
  }
  if (options_.user.empty()) {
    configuration += "allow_anonymous true\n";
  } else {
    configuration += "allow_anonymous false\npassword_file " + directory_.file("passwords") + "\n";
  }
  if (options_.persistent) {
    configuration += "persistence true\npersistence_location " + directory_.file("") +
                     "\nautosave_on_changes true\nautosave_interval 1\n";
  }
  write_text(directory_.file("mosquitto.conf"), configuration);
}

void MqttBroker::make_certificates() const {
  const std::string dir = directory_.file("");
  run_quietly({"openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2", "-subj",
               "/CN=quorvel-test-ca", "-keyout", "ca.key", "-out", "ca.pem"},
              dir);
  run_quietly({"openssl", "req", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=localhost",
               "-keyout", "server.key", "-out", "server.csr"},
              dir);
  write_text(directory_.file("server.ext"), "subjectAltName=DNS:localhost\n");
  run_quietly({"openssl", "x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
               "-CAcreateserial", "-days", "2", "-extfile", "server.ext", "-out", "server.pem"},
              dir);
}

void MqttBroker::start() {
  kill();
  broker_ = std::make_unique<ChildProcess>(
      std::vector<std::string>{"mosquitto", "-c", directory_.file("mosquitto.conf")});
  const bool up = poll_until(
      [this] { return port_answers(port_) && (tls_port_ == 0 || port_answers(tls_port_)); });
  if (!up) {
    throw std::runtime_error("the broker does not take connections: " + log() + broker_->output());
  }
}

void MqttBroker::kill() {
  if (broker_) {
    broker_->signal(SIGKILL);
    broker_->wait();
    broker_.reset();
  }
}

void MqttBroker::publish_retained(const std::string& topic, const std::string& payload) const {
  run_quietly({"mosquitto_pub", "-h", "127.0.0.1", "-p", std::to_string(port_), "-q", "1", "-r",
               "-t", topic, "-m", payload});
}

void MqttBroker::pause() const {
  broker_->signal(SIGSTOP);
}

// /proc/net/tcp: "sl local rem st tx_queue:rx_queue ...", addresses and counts in hexadecimal.
bool MqttBroker::has_unread_input() const {
  char local[32];
  std::snprintf(local, sizeof local, "0100007F:%04X", static_cast<unsigned>(port_));
  for (const std::string& line : lines_of(read_text("/proc/net/tcp"))) {
    std::istringstream fields(line);
    std::string slot, local_address, remote_address, state, queues;
    fields >> slot >> local_address >> remote_address >> state >> queues;
    const std::size_t colon = queues.find(':');
    if (local_address == local && state == "01" && colon != std::string::npos &&
        std::stoul(queues.substr(colon + 1), nullptr, 16) > 0) {
      return true;
    }
  }
  return false;
}

std::string MqttBroker::url(const std::string& prefix) const {
  return "mqtt://127.0.0.1:" + std::to_string(port_) + "/" + prefix;
}

std::string MqttBroker::tls_url(const std::string& host, const std::string& prefix) const {
  return "mqtts://" + host + ":" + std::to_string(tls_port_) + "/" + prefix;
}

std::string MqttBroker::ca_file() const {
  return directory_.file("ca.pem");
}

std::string MqttBroker::log() const {
  return read_text(directory_.file("mosquitto.log"));
}

Subscriber::Subscriber(const MqttBroker& broker, const std::string& filter, const std::string& id,
                       const BrokerOptions& login) {
  std::vector<std::string> words = {
      "mosquitto_sub", "-h", "127.0.0.1",  "-p", std::to_string(broker.port()), "-q", "1", "-t",
      filter,          "-F", "%q %r %t %p"};
  if (!id.empty()) {
    words.insert(words.end(), {"-c", "-i", id});
  }
  if (!login.user.empty()) {
    words.insert(words.end(), {"-u", login.user, "-P", login.password});
  }
  run_ = std::make_unique<ChildProcess>(words);
}

Subscriber::~Subscriber() {
  stop();
}

void Subscriber::stop() {
  if (run_ && !stopped_) {
    run_->signal(SIGTERM);
    run_->wait();
    stopped_ = true;
  }
}

std::vector<std::string> Subscriber::lines() const {
  return lines_of(run_->output());
}

bool Subscriber::saw(const std::string& line, std::chrono::milliseconds limit) const {
  return poll_until(
      [&] {
        for (const std::string& seen : lines()) {
          if (seen == line) {
            return true;
          }
        }
        return false;
      },
      limit);
}

std::vector<std::string> Subscriber::lines_starting(const std::string& start) const {
  std::vector<std::string> found;
  for (const std::string& line : lines()) {
    if (line.rfind(start, 0) == 0) {
      found.push_back(line);
    }
  }
  return found;
}

}  // namespace event_outputs_testing
