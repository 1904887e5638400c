#include "event_outputs/mqtt_output.h"

#include <fcntl.h>
#include <mosquitto.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#include "event_outputs/mqtt_credentials.h"
#include "event_outputs/mqtt_spool.h"
#include "event_outputs/mqtt_topics.h"

namespace event_outputs {

namespace {

using Clock = std::chrono::steady_clock;

// libmosquitto's own in-flight maximum: more would wait in its queue instead of ours.
constexpr std::size_t Window = 20;
constexpr std::chrono::seconds MaxBackOff{60};
// A broker that has not accepted us by then (a host that drops the packets) is tried again.
constexpr std::chrono::seconds ConnectTimeout{10};
constexpr std::chrono::seconds SpoolRetryInterval{5};
// How often a connection is looked after (keep-alive) when nothing else happens.
constexpr std::chrono::seconds TickInterval{1};

std::string host_name() {
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0 || name[0] == '\0') {
    return "localhost";
  }
  return name;
}

// Short enough for any broker (MQTT 3.1.1 promises 23 characters), unlikely to meet another's.
std::string random_client_id() {
  static constexpr std::string_view Letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device device;
  std::uniform_int_distribution<std::size_t> pick(0, Letters.size() - 1);
  std::string id = "quorvel-";
  for (int count = 0; count < 12; ++count) {
    id += Letters[pick(device)];
  }
  return id;
}

std::string count_text(std::size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

int milliseconds_until(Clock::time_point when) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - Clock::now()).count();
  return static_cast<int>(std::clamp<decltype(left)>(left, 0, 60 * 60 * 1000));
}

void wake_up(int wake) {
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t woken = ::write(wake, &one, sizeof one);
}

}  // namespace

common::Result<std::unique_ptr<MqttOutput>> MqttOutput::create(MqttSettings settings, Log log) {
  using Created = common::Result<std::unique_ptr<MqttOutput>>;
  MqttConnectionSettings connection;
  if (!settings.credentials_file.empty()) {
    auto credentials = read_mqtt_credentials(settings.credentials_file);
    if (!credentials) {
      return credentials.failure();
    }
    connection.credentials = std::move(credentials.value());
  }
  if (!settings.ca_file.empty()) {
    if (!settings.address.tls) {
      return Created::failure("an MQTT CA file is for an mqtts:// broker only");
    }
    const int descriptor = ::open(settings.ca_file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) {
      return Created::failure("cannot read the MQTT CA file " + settings.ca_file + ": " +
                              std::strerror(errno));
    }
    ::close(descriptor);
  }
  if (settings.node.empty()) {
    settings.node = host_name();
  }
  if (settings.client_id.empty()) {
    settings.client_id = random_client_id();
  }
  const std::string broker = "MQTT broker " + broker_name(settings.address);
  SpoolContents kept;
  std::optional<MqttSpool> spool;
  if (!settings.spool_file.empty()) {
    auto opened = MqttSpool::open(settings.spool_file, kept);
    if (!opened) {
      return opened.failure();
    }
    spool.emplace(std::move(opened.value()));
    if (kept.damaged_bytes > 0) {
      log("MQTT spool " + settings.spool_file + ": its torn end (" +
          count_text(kept.damaged_bytes, "byte", "bytes") + ") was passed over");
    }
  }
  DeliveryQueue queue(settings.queue_capacity, std::move(spool), std::move(kept.messages));
  if (queue.dropped_at_start() > 0) {
    log("MQTT spool " + settings.spool_file + ": " +
        count_text(queue.dropped_at_start(), "event was", "events were") +
        " dropped: the queue holds " + std::to_string(queue.capacity()));
  }
  if (queue.size() > 0) {
    log("MQTT spool " + settings.spool_file + ": " + count_text(queue.size(), "event", "events") +
        " kept from before go to the " + broker + " when it takes them");
  }
  const int wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (wake < 0) {
    return Created::failure(std::string("cannot make an eventfd: ") + std::strerror(errno));
  }
  connection.address = settings.address;
  connection.client_id = settings.client_id;
  connection.ca_file = settings.ca_file;
  connection.will_topic = status_topic(settings.address.prefix);
  return std::unique_ptr<MqttOutput>(new MqttOutput(std::move(settings), std::move(connection),
                                                    std::move(queue), wake, std::move(log)));
}

MqttOutput::MqttOutput(MqttSettings settings, MqttConnectionSettings connection_settings,
                       DeliveryQueue queue, int wake, Log log)
    : settings_(std::move(settings)),
      connection_settings_(std::move(connection_settings)),
      broker_("MQTT broker " + broker_name(settings_.address)),
      wake_(wake),
      log_(std::move(log)),
      queue_(std::move(queue)),
      drops_(broker_, queue_.capacity(), true),
      runner_([this] { run(); }) {}

MqttOutput::~MqttOutput() {
  if (runner_.joinable()) {
    finish(Clock::now());
  }
  ::close(wake_);
}

void MqttOutput::send(const Event& event) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    // The thread takes the inbox at every turn; only a name lookup or a slow disk keeps it
    // away, and even then the inbox holds no more than the queue would.
    if (inbox_.size() >= settings_.queue_capacity) {
      inbox_.pop_front();
      ++inbox_dropped_;
    }
    inbox_.push_back(event);
  }
  wake_up(wake_);
}

void MqttOutput::describe_sources(std::vector<DiscoveredSource> sources) {
  {
    std::lock_guard lock(mutex_);
    new_sources_ = std::move(sources);
  }
  wake_up(wake_);
}

void MqttOutput::finish(Clock::time_point deadline) {
  {
    std::lock_guard lock(mutex_);
    if (stopping_) {
      return;
    }
    stopping_ = true;
    deadline_ = deadline;
  }
  wake_up(wake_);
  runner_.join();
}

void MqttOutput::run() {
  for (;;) {
    take_inbox();
    if (done_) {
      break;
    }
    const auto now = Clock::now();
    if (connection_ && !connection_->connected() && connection_->failure().empty() &&
        now - attempt_started_ >= ConnectTimeout) {
      connection_->fail("no answer within " + std::to_string(ConnectTimeout.count()) + " s");
    }
    if (connection_ && !connection_->failure().empty()) {
      connection_failed(now, connection_->failure());
    }
    const bool all_delivered = queue_.size() == 0;
    if (stopping_seen_ && (now >= deadline_seen_ ||
                           (!connection_ && (all_delivered || next_attempt_ >= deadline_seen_)))) {
      break;
    }
    if (!connection_ && now >= next_attempt_) {
      connect(now);
    }
    if (connection_ && connection_->connected()) {
      if (!announced_) {
        on_connected();
      }
      if (discovery_due_) {
        publish_discovery();
      }
      publish_waiting();
      if (stopping_seen_ && queue_.size() == 0 && !offline_message_) {
        int message_id = 0;
        if (connection_->publish(status_topic(settings_.address.prefix), "offline", true,
                                 message_id) == MOSQ_ERR_SUCCESS) {
          offline_message_ = message_id;
        }
      }
    }
    sync_spool(now);
    wait(now);
    take_acknowledgements();
  }
  finish_up();
}

void MqttOutput::take_inbox() {
  std::deque<Event> events;
  std::optional<std::vector<DiscoveredSource>> sources;
  std::size_t dropped = 0;
  {
    std::lock_guard lock(mutex_);
    events.swap(inbox_);
    sources.swap(new_sources_);
    dropped = std::exchange(inbox_dropped_, 0);
    stopping_seen_ = stopping_;
    deadline_seen_ = deadline_;
  }
  for (; dropped > 0; --dropped) {
    if (std::string line = drops_.dropped(); !line.empty()) {
      note(line);
    }
  }
  const std::string& prefix = settings_.address.prefix;
  // A run of drops ends when a delivery makes room, not when an add finds room: events the
  // inbox let go leave room in the queue without any having been delivered.
  const auto add = [this](std::string topic, std::string payload) {
    if (queue_.add(std::move(topic), std::move(payload))) {
      return;
    }
    if (std::string line = drops_.dropped(); !line.empty()) {
      note(line);
    }
  };
  for (const Event& event : events) {
    add(event_topic(prefix, event), event.json);
    if (settings_.discovery && !event.pattern.empty()) {
      add(home_assistant_state_topic(prefix, event.source), home_assistant_event(event));
    }
  }
  if (sources && settings_.discovery) {
    for (const DiscoveredSource& old : sources_) {
      const bool kept = std::any_of(sources->begin(), sources->end(),
                                    [&old](const auto& source) { return source.name == old.name; });
      if (!kept) {
        cleared_topics_.push_back(
            discovery_topic(settings_.discovery_prefix, settings_.node, old.name));
      }
    }
    sources_ = std::move(*sources);
    discovery_due_ = true;
  }
}

void MqttOutput::connect(Clock::time_point now) {
  attempt_started_ = now;
  announced_ = false;
  offline_message_.reset();
  auto started = MqttConnection::start(connection_settings_);
  if (!started) {
    connection_failed(now, started.error());
    return;
  }
  connection_ = std::move(started.value());
}

// The first failure of an outage is logged, and later ones only when the reason changes: a
// broker away for an hour costs a line, not one a minute.
void MqttOutput::connection_failed(Clock::time_point now, std::string reason) {
  connection_.reset();
  queue_.connection_lost();
  if (reason != outage_reason_) {
    note(broker_ + ": " + reason +
         (outage_reason_.empty() ? "; tried again from 1 s to 60 s apart, events kept meanwhile"
                                 : ""));
    outage_reason_ = reason;
  }
  next_attempt_ = now + back_off_;
  back_off_ = std::min(back_off_ * 2, MaxBackOff);
}

void MqttOutput::on_connected() {
  announced_ = true;
  back_off_ = std::chrono::seconds(1);
  note(broker_ + (ever_connected_ ? ": connected again" : ": connected") +
       (queue_.size() > 0
            ? "; " + count_text(queue_.size(), "message waits", "messages wait") + " to be sent"
            : ""));
  ever_connected_ = true;
  outage_reason_.clear();
  int message_id = 0;
  connection_->publish(status_topic(settings_.address.prefix), "online", true, message_id);
  discovery_due_ = settings_.discovery;
}

void MqttOutput::publish_waiting() {
  while (const SpooledMessage* message = queue_.next_unpublished(Window)) {
    const std::uint64_t sequence = message->sequence;
    int message_id = 0;
    const int error = connection_->publish(message->topic, message->payload, false, message_id);
    if (error == MOSQ_ERR_SUCCESS) {
      queue_.published(sequence, message_id);
    } else if (MqttConnection::message_at_fault(error)) {
      note(broker_ + ": cannot publish on " + message->topic + " (" +
           MqttConnection::error_text(error) + "); the event is dropped");
      queue_.give_up(sequence);
    } else {
      connection_->fail(MqttConnection::error_text(error));
      return;
    }
  }
}

void MqttOutput::publish_discovery() {
  int message_id = 0;
  for (const std::string& topic : cleared_topics_) {
    connection_->publish(topic, "", true, message_id);
  }
  cleared_topics_.clear();
  for (const DiscoveredSource& source : sources_) {
    connection_->publish(discovery_topic(settings_.discovery_prefix, settings_.node, source.name),
                         discovery_config(settings_.address.prefix, settings_.node, source), true,
                         message_id);
  }
  discovery_due_ = false;
}

void MqttOutput::take_acknowledgements() {
  if (!connection_) {
    return;
  }
  const std::vector<int> acknowledged = connection_->take_acknowledged();
  for (const int message_id : acknowledged) {
    if (offline_message_ == message_id) {
      connection_->disconnect();
      done_ = true;
    } else {
      queue_.acknowledged(message_id);
    }
  }
  if (!acknowledged.empty() && queue_.size() < queue_.capacity()) {
    if (std::string line = drops_.settled(); !line.empty()) {
      note(line);
    }
  }
}

void MqttOutput::sync_spool(Clock::time_point now) {
  if (!queue_.spool() || (spool_failing_ && now < spool_retry_at_)) {
    return;
  }
  const auto synced = queue_.sync_spool();
  if (synced) {
    if (spool_failing_) {
      note("MQTT spool " + queue_.spool()->path() + ": written again");
      spool_failing_ = false;
    }
    return;
  }
  if (!spool_failing_) {
    note("cannot write the MQTT spool " + queue_.spool()->path() + ": " + synced.error() +
         "; events are kept in memory only until it can be written");
    spool_failing_ = true;
  }
  spool_retry_at_ = now + SpoolRetryInterval;
}

void MqttOutput::wait(Clock::time_point now) {
  pollfd watched[2] = {{wake_, POLLIN, 0}, {-1, 0, 0}};
  Clock::time_point until = now + TickInterval;
  if (connection_) {
    watched[1] = connection_->poll_entry();
  } else {
    until = next_attempt_;
  }
  if (spool_failing_) {
    until = std::min(until, spool_retry_at_);
  }
  if (stopping_seen_) {
    until = std::min(until, deadline_seen_);
  }
  ::poll(watched, 2, milliseconds_until(until));
  if (watched[0].revents != 0) {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t taken = ::read(wake_, &count, sizeof count);
  }
  if (connection_) {
    connection_->handle(watched[1].revents);
  }
}

void MqttOutput::finish_up() {
  // Without a DISCONNECT (the "offline" status not acknowledged), the broker sends the will.
  connection_.reset();
  if (std::string line = drops_.settled(); !line.empty()) {
    note(line);
  }
  spool_failing_ = false;
  sync_spool(Clock::now());
  if (queue_.size() > 0) {
    note(broker_ + ": " + count_text(queue_.size(), "message was", "messages were") +
         " not delivered by the end and " +
         (queue_.spool() ? "are kept in the spool " + queue_.spool()->path()
                         : std::string("are lost (no spool file)")));
  }
}

void MqttOutput::note(std::string line) {
  log_(std::move(line));
}

}  // namespace event_outputs
