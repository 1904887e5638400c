#include "event_outputs/mqtt_connection.h"

#include <mosquitto.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <utility>

namespace event_outputs {

namespace {

constexpr int AtLeastOnce = 1;

void initialise_library() {
  static std::once_flag once;
  std::call_once(once, [] { mosquitto_lib_init(); });
}

}  // namespace

common::Result<std::unique_ptr<MqttConnection>> MqttConnection::start(
    const MqttConnectionSettings& settings) {
  using Started = common::Result<std::unique_ptr<MqttConnection>>;
  initialise_library();
  mosquitto* client = mosquitto_new(settings.client_id.c_str(), true, nullptr);
  if (client == nullptr) {
    return Started::failure("cannot make an MQTT client: " + std::string(std::strerror(errno)));
  }
  std::unique_ptr<MqttConnection> connection(new MqttConnection(client));
  mosquitto_user_data_set(client, connection.get());
  mosquitto_connect_callback_set(client, on_connect);
  mosquitto_disconnect_callback_set(client, on_disconnect);
  mosquitto_publish_callback_set(client, on_publish);
  mosquitto_log_callback_set(client, on_log);
  static constexpr std::string_view Offline = "offline";
  int error =
      mosquitto_will_set(client, settings.will_topic.c_str(), static_cast<int>(Offline.size()),
                         Offline.data(), AtLeastOnce, true);
  if (error == MOSQ_ERR_SUCCESS && settings.credentials) {
    error = mosquitto_username_pw_set(client, settings.credentials->user.c_str(),
                                      settings.credentials->password.c_str());
  }
  if (error == MOSQ_ERR_SUCCESS && settings.address.tls) {
    if (settings.ca_file.empty()) {
      error = mosquitto_int_option(client, MOSQ_OPT_TLS_USE_OS_CERTS, 1);
    } else {
      error =
          mosquitto_tls_set(client, settings.ca_file.c_str(), nullptr, nullptr, nullptr, nullptr);
      if (error == MOSQ_ERR_INVAL) {
        return Started::failure("cannot read the MQTT CA file " + settings.ca_file);
      }
    }
    if (error == MOSQ_ERR_SUCCESS) {
      error = mosquitto_tls_insecure_set(client, false);
    }
  }
  if (error == MOSQ_ERR_SUCCESS) {
    error = mosquitto_connect_async(client, settings.address.host.c_str(), settings.address.port,
                                    settings.keepalive_s);
  }
  if (error != MOSQ_ERR_SUCCESS) {
    connection->fail_with(error);
    return Started::failure(connection->failure());
  }
  return connection;
}

MqttConnection::~MqttConnection() {
  mosquitto_destroy(client_);
}

pollfd MqttConnection::poll_entry() const {
  const int socket = mosquitto_socket(client_);
  const bool writing = socket >= 0 && mosquitto_want_write(client_);
  return pollfd{socket, static_cast<short>(POLLIN | (writing ? POLLOUT : 0)), 0};
}

void MqttConnection::handle(short returned_events) {
  int error = MOSQ_ERR_SUCCESS;
  if ((returned_events & (POLLIN | POLLERR | POLLHUP)) != 0) {
    error = mosquitto_loop_read(client_, 1);
  }
  if (error == MOSQ_ERR_SUCCESS && mosquitto_socket(client_) >= 0 &&
      mosquitto_want_write(client_)) {
    error = mosquitto_loop_write(client_, 1);
  }
  if (error == MOSQ_ERR_SUCCESS) {
    error = mosquitto_loop_misc(client_);
  }
  if (error != MOSQ_ERR_SUCCESS) {
    fail_with(error);
  }
}

int MqttConnection::publish(const std::string& topic, std::string_view payload, bool retain,
                            int& message_id) {
  return mosquitto_publish(client_, &message_id, topic.c_str(), static_cast<int>(payload.size()),
                           payload.data(), AtLeastOnce, retain);
}

bool MqttConnection::message_at_fault(int error) {
  return error == MOSQ_ERR_INVAL || error == MOSQ_ERR_PAYLOAD_SIZE ||
         error == MOSQ_ERR_MALFORMED_UTF8 || error == MOSQ_ERR_OVERSIZE_PACKET ||
         error == MOSQ_ERR_QOS_NOT_SUPPORTED;
}

// In the middle of a log line: "connection refused", "a TLS error occurred", "TLS handshake
// failed".
std::string MqttConnection::error_text(int error) {
  std::string text = error == MOSQ_ERR_ERRNO ? std::strerror(errno) : mosquitto_strerror(error);
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  if (text.size() > 1 && text[0] >= 'A' && text[0] <= 'Z' && text[1] >= 'a' && text[1] <= 'z') {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

std::vector<int> MqttConnection::take_acknowledged() {
  return std::exchange(acknowledged_, {});
}

void MqttConnection::disconnect() {
  if (mosquitto_disconnect(client_) == MOSQ_ERR_SUCCESS) {
    mosquitto_loop_write(client_, 1);
  }
}

void MqttConnection::fail(std::string reason) {
  if (failure_.empty()) {
    failure_ = std::move(reason);
  }
}

void MqttConnection::fail_with(int error) {
  fail(last_error_log_.empty() ? error_text(error)
                               : error_text(error) + " (" + last_error_log_ + ")");
}

void MqttConnection::on_connect(mosquitto* /*client*/, void* self, int code) {
  auto* connection = static_cast<MqttConnection*>(self);
  if (code == 0) {
    connection->connected_ = true;
    return;
  }
  // "Connection Refused: not authorised." says why after its colon.
  std::string text = mosquitto_connack_string(code);
  if (const std::size_t colon = text.find(": "); colon != std::string::npos) {
    text.erase(0, colon + 2);
  }
  if (!text.empty() && text.back() == '.') {
    text.pop_back();
  }
  connection->fail("the broker refused the connection: " + text);
}

// Code 0 is the end of our own disconnect(), no failure.
void MqttConnection::on_disconnect(mosquitto* /*client*/, void* self, int code) {
  if (code != 0) {
    static_cast<MqttConnection*>(self)->fail_with(MOSQ_ERR_CONN_LOST);
  }
}

void MqttConnection::on_publish(mosquitto* /*client*/, void* self, int message_id) {
  static_cast<MqttConnection*>(self)->acknowledged_.push_back(message_id);
}

void MqttConnection::on_log(mosquitto* /*client*/, void* self, int level, const char* text) {
  if ((level & MOSQ_LOG_ERR) != 0 && text != nullptr) {
    static_cast<MqttConnection*>(self)->last_error_log_ = text;
  }
}

}  // namespace event_outputs
