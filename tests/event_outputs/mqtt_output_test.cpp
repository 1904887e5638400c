/*
 * Runs MqttOutput against a real broker and checks what subscribers receive, what is logged and
 * what stays in the spool. Most tests subscribe first, create the output through mqtt_output(),
 * wait for the "online" status and only then send, since an event is not retained and a late
 * subscriber would miss it. Log lines are collected in a LogLines passed to the output. Tests that
 * need a publisher to die without warning run it as a child process, and those that take the
 * broker away use a persistent broker with a subscriber whose id keeps its session.
 */
#include "event_outputs/mqtt_output.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>

#include "event_outputs/mqtt_spool.h"
#include "log_lines.h"
#include "mqtt_broker.h"
#include "support/child_process.h"
#include "support/json_lines.h"
#include "support/scratch_directory.h"
#include "support/test_files.h"

namespace {

using event_outputs::Event;
using event_outputs::MqttOutput;
using event_outputs::MqttSettings;
using event_outputs_testing::BrokerOptions;
using event_outputs_testing::LogLines;
using event_outputs_testing::MqttBroker;
using event_outputs_testing::Subscriber;
using testing_support::ChildProcess;
using testing_support::Patience;
using testing_support::poll_until;
using testing_support::read_text;
using testing_support::ScratchDirectory;
using testing_support::write_text;
using namespace std::chrono_literals;

using Clock = std::chrono::steady_clock;

// The url must parse, as its result is dereferenced unchecked. `adjust` runs after the address is
// set and before create(), so it can change any setting. A refused create() records a test failure
// and gives null; tests that expect a refusal call create() themselves.
std::unique_ptr<MqttOutput> mqtt_output(const std::string& url, LogLines& log,
                                        const std::function<void(MqttSettings&)>& adjust = {}) {
  MqttSettings settings;
  settings.address = *event_outputs::parse_mqtt_url(url);
  if (adjust) {
    adjust(settings);
  }
  auto output = MqttOutput::create(settings, log.log());
  EXPECT_TRUE(output.ok()) << output.error();
  return output.ok() ? std::move(output.value()) : nullptr;
}

// The number travels in the payload, so a test can tell events apart: 3 becomes {"n":3}. The
// defaults for source and pattern are those numbered_line() expects.
Event numbered(int number, const std::string& source = "radio",
               const std::string& pattern = "jingle") {
  return Event{"detection", source, pattern, "{\"n\":" + std::to_string(number) + "}", {}};
}

// The line a subscriber prints for numbered(number) with its defaults under the prefix "q": QoS 1,
// not retained.
std::string numbered_line(int number) {
  return "1 0 q/radio/jingle {\"n\":" + std::to_string(number) + "}";
}

// The subscriber has the status, retained or as it was published: it is subscribed.
bool saw_status(const Subscriber& subscriber, const std::string& status) {
  return poll_until([&] {
    const auto lines = subscriber.lines();
    // Which flag arrives depends on whether the status was published before or after the
    // subscription took effect, so both forms count.
    return std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
             return line == "1 1 q/status " + status || line == "1 0 q/status " + status;
           }) != lines.end();
  });
}

BrokerOptions persistent() {
  BrokerOptions options;
  options.persistent = true;
  return options;
}

BrokerOptions with_tls() {
  BrokerOptions options;
  options.tls = true;
  return options;
}

// The start of the output's log lines for the plain listener; a connection through tls_port() is
// not covered by it.
std::string broker_label(const MqttBroker& broker) {
  return "MQTT broker 127.0.0.1:" + std::to_string(broker.port());
}

TEST(MqttOutput, PublishesEventsOnTheirTopicsWithQos1AndTheStatusRetained) {
  ScratchDirectory scratch;
  MqttBroker broker(scratch);
  Subscriber subscriber(broker, "q/#");
  LogLines log;
  auto output = mqtt_output(broker.url("q"), log);
  // Events sent before the subscription exists would be lost to this subscriber, so the test goes
  // no further until the status has come through.
  ASSERT_TRUE(saw_status(subscriber, "online"));
  // The slash in the pattern would add a topic level, so "jingle/2" is published as "jingle_2".
  // The gap has no pattern, and its type takes that place in the topic.
  output->send(Event{"detection", "radio one", "jingle/2", "{\"type\":\"detection\"}", {}});
  output->send(Event{"gap", "radio one", "", "{\"type\":\"gap\"}", {}});
  EXPECT_TRUE(subscriber.saw("1 0 q/radio one/jingle_2 {\"type\":\"detection\"}"));
  EXPECT_TRUE(subscriber.saw("1 0 q/radio one/gap {\"type\":\"gap\"}"));
  // finish() publishes "offline". The subscriber already there gets it live with flag 0, while one
  // that subscribes afterwards gets the retained copy with flag 1.
  output->finish(Clock::now() + Patience);
  EXPECT_TRUE(subscriber.saw("1 0 q/status offline"));
  Subscriber later(broker, "q/status");
  EXPECT_TRUE(later.saw("1 1 q/status offline"));
  // The whole log is compared: a normal run with an orderly finish says nothing beyond the one
  // connection.
  EXPECT_EQ(log.lines(), std::vector<std::string>{broker_label(broker) + ": connected"});
}

// kill -9 leaves no time to say goodbye: the broker says it, with the last will.
TEST(MqttOutput, ThePublisherKilledLeavesOfflineByItsLastWill) {
  ScratchDirectory scratch;
  MqttBroker broker(scratch);
  Subscriber subscriber(broker, "q/status");
  // A process of its own, so that SIGKILL ends the publisher and not the test, and no destructor
  // or finish() gets to run.
  ChildProcess publisher({EVENT_OUTPUTS_PROBE, "mqtt", broker.url("q")}, {.with_input = true});
  ASSERT_TRUE(saw_status(subscriber, "online"));
  publisher.signal(SIGKILL);
  EXPECT_TRUE(subscriber.saw("1 0 q/status offline"));
  Subscriber later(broker, "q/status");
  EXPECT_TRUE(later.saw("1 1 q/status offline"));
}

// Events made before, while and after the broker is away all arrive (QoS 1 may bring one
// twice), those the broker had been sent and never acknowledged too; the publisher says once
// that it lost the broker and once that it is back.
TEST(MqttOutput, NoEventIsLostWhileTheBrokerIsKilledAndRestarted) {
  ScratchDirectory scratch;
  MqttBroker broker(scratch, persistent());
  // The id makes the broker keep the session, and queue messages for it, while no subscriber is
  // connected.
  auto subscriber = std::make_unique<Subscriber>(broker, "q/#", "watcher");
  LogLines log;
  auto output = mqtt_output(broker.url("q"), log);
  ASSERT_TRUE(saw_status(*subscriber, "online"));
  for (int number = 1; number <= 5; ++number) {
    output->send(numbered(number));
  }
  // The first five must be through before the subscriber stops; the final check therefore starts
  // at 6.
  ASSERT_TRUE(subscriber->saw(numbered_line(5)));
  subscriber->stop();
  // A stopped broker still has its connections open, so the next events are sent but cannot be
  // acknowledged.
  broker.pause();
  for (int number = 6; number <= 8; ++number) {
    output->send(numbered(number));
  }
  // Without this wait the kill might come before anything was sent, and the case of events sent
  // but unacknowledged would go untested.
  ASSERT_TRUE(poll_until([&] { return broker.has_unread_input(); }));
  broker.kill();
  for (int number = 9; number <= 10; ++number) {
    output->send(numbered(number));
  }
  // Waiting for this line makes sure the publisher has noticed the loss before the broker comes
  // back on the same port.
  ASSERT_TRUE(log.saw(broker_label(broker) +
                      ": the connection was lost; tried again from 1 s to 60 s apart, events "
                      "kept meanwhile"));
  broker.start();
  // The same id takes up the stored session, so events that reach the broker before this
  // subscriber does are queued for it.
  subscriber = std::make_unique<Subscriber>(broker, "q/#", "watcher");
  // Events 11 to 15 are to be the ones sent after the reconnection, hence the wait.
  ASSERT_TRUE(poll_until([&] { return !log.holding(": connected again").empty(); }));
  for (int number = 11; number <= 15; ++number) {
    output->send(numbered(number));
  }
  // Only presence is checked, not the number of copies, because QoS 1 allows an event to arrive
  // twice.
  for (int number = 6; number <= 15; ++number) {
    ASSERT_TRUE(subscriber->saw(numbered_line(number))) << number;
  }
  output->finish(Clock::now() + Patience);
}

// The broker is away from the start; a queue of 5 keeps the newest 5 of 12 and says how many
// went.
TEST(MqttOutput, AFullQueueDropsTheOldestAndCountsThem) {
  ScratchDirectory scratch;
  MqttBroker broker(scratch, persistent());
  auto subscriber = std::make_unique<Subscriber>(broker, "q/#", "watcher");
  // No output is running yet, so there is no status to wait for. This retained message shows that
  // the subscription is in place before the subscriber is stopped; otherwise its session might
  // hold none.
  broker.publish_retained("q/ready", "yes");
  ASSERT_TRUE(poll_until([&] { return !subscriber->lines_starting("1 ").empty(); }));
  subscriber->stop();
  broker.kill();
  LogLines log;
  auto output = mqtt_output(broker.url("q"), log,
                            [](MqttSettings& settings) { settings.queue_capacity = 5; });
  // With room for 5, events 6 to 12 each push out the oldest one: 1 to 7 go, 8 to 12 stay.
  for (int number = 1; number <= 12; ++number) {
    output->send(numbered(number));
  }
  ASSERT_TRUE(log.saw(broker_label(broker) +
                      ": the queue of 5 events is full; the oldest events are dropped for new ones "
                      "until there is room"));
  broker.start();
  subscriber = std::make_unique<Subscriber>(broker, "q/#", "watcher");
  // Event 12 is the newest, so once it has arrived the older ones kept should have come before it,
  // and the absence of 1 to 7 can be judged.
  ASSERT_TRUE(subscriber->saw(numbered_line(12)));
  for (int number = 1; number <= 12; ++number) {
    const auto lines = subscriber->lines();
    // Compares two truths: the event was seen at least once, and its number is 8 or more. For 7
    // both are false, for 8 both are true.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), numbered_line(number)) > 0, number >= 8)
        << number;
  }
  EXPECT_TRUE(log.saw(broker_label(broker) + ": 7 events were dropped while the queue was full"));
  // The reason for the failed connection is logged once, however many attempts fail.
  EXPECT_EQ(log.holding("connection refused").size(), 1U);
  EXPECT_TRUE(log.has(broker_label(broker) + ": connected; 5 messages wait to be sent"));
  output->finish(Clock::now() + Patience);
}

// The spool keeps what the broker did not take when the publisher is killed, and the next
// publisher on the same spool delivers it.
TEST(MqttOutput, TheSpoolOutlivesAPublisherKilledWhileTheBrokerWasAway) {
  ScratchDirectory scratch;
  const std::string spool = scratch.file("mqtt.spool");
  MqttBroker broker(scratch, persistent());
  auto subscriber = std::make_unique<Subscriber>(broker, "q/#", "watcher");
  {
    ChildProcess first({EVENT_OUTPUTS_PROBE, "mqtt", broker.url("q"), "--spool=" + spool},
                       {.with_input = true});
    // The subscription must exist before the subscriber is stopped, or the session would not
    // collect the events delivered later.
    ASSERT_TRUE(saw_status(*subscriber, "online"));
    subscriber->stop();
    broker.kill();
    for (int number = 1; number <= 5; ++number) {
      // The probe takes one event per line of its input: source, pattern and JSON, separated by
      // tabs.
      first.write_input("radio\tjingle\t{\"n\":" + std::to_string(number) + "}\n");
    }
    // Killing is only fair once all five have reached the file. The spool is read here while the
    // first publisher still has it open.
    ASSERT_TRUE(
        poll_until([&] { return event_outputs::read_spool_file(spool)->messages.size() == 5; }));
    first.signal(SIGKILL);
    // The first process must be gone before the second starts, since a spool still in use is
    // refused to another holder.
    first.wait();
  }
  broker.start();
  subscriber = std::make_unique<Subscriber>(broker, "q/#", "watcher");
  ChildProcess second({EVENT_OUTPUTS_PROBE, "mqtt", broker.url("q"), "--spool=" + spool},
                      {.with_input = true});
  for (int number = 1; number <= 5; ++number) {
    ASSERT_TRUE(subscriber->saw(numbered_line(number))) << number;
  }
  // The end of its input lets the probe finish in order, so it exits with 0 and leaves nothing in
  // the spool.
  second.close_input();
  EXPECT_EQ(second.wait(), 0);
  EXPECT_TRUE(event_outputs::read_spool_file(spool)->messages.empty());
  const std::string said = second.output();
  EXPECT_NE(said.find("MQTT spool " + spool + ": 5 events kept from before go to the " +
                      broker_label(broker) + " when it takes them"),
            std::string::npos)
      << said;
}

// With discovery on, each source gets a retained configuration under "homeassistant/", and its
// events are published a second time in the form the entity expects.
TEST(MqttOutput, HomeAssistantFindsAnEventEntityPerSource) {
  ScratchDirectory scratch;
  MqttBroker broker(scratch);
  Subscriber subscriber(broker, "#");
  LogLines log;
  auto output = mqtt_output(broker.url("q"), log, [](MqttSettings& settings) {
    settings.discovery = true;
    settings.node = "test node";
  });
  // The sources may be described before the connection is up; the configurations still have to
  // reach the broker.
  output->describe_sources({{"radio one", {"jingle", "advert"}}, {"tv", {"ident"}}});
  ASSERT_TRUE(saw_status(subscriber, "online"));
  const std::string radio_config = "homeassistant/event/test_node_radio_one/config";
  ASSERT_TRUE(poll_until([&] {
    return !subscriber.lines_starting("1 1 " + radio_config).empty() ||
           !subscriber.lines_starting("1 0 " + radio_config).empty();
  }));
  // The configuration may have come live or retained, and the wait above ensures that one of the
  // two lists has a line for at(0). The JSON begins one space after the topic, hence the topic's
  // length plus 1 in the substr below.
  std::string config = subscriber.lines_starting("1 0 " + radio_config).empty()
                           ? subscriber.lines_starting("1 1 " + radio_config).at(0)
                           : subscriber.lines_starting("1 0 " + radio_config).at(0);
  // "QOS RETAINED TOPIC PAYLOAD"
  const nlohmann::json entity =
      nlohmann::json::parse(config.substr(config.find(radio_config) + radio_config.size() + 1));
  EXPECT_EQ(entity.at("name"), "radio one") << config;
  EXPECT_EQ(entity.at("unique_id"), "quorvel_test_node_radio_one") << config;
  // Topics keep the space in "radio one", while the ids and the configuration topic replace it
  // with an underscore.
  EXPECT_EQ(entity.at("state_topic"), "q/radio one/homeassistant/event") << config;
  EXPECT_EQ(entity.at("event_types"), nlohmann::json::array({"jingle", "advert"})) << config;
  EXPECT_EQ(entity.at("availability_topic"), "q/status") << config;
  EXPECT_EQ(entity.at("payload_available"), "online") << config;
  EXPECT_EQ(entity.at("payload_not_available"), "offline") << config;
  EXPECT_EQ(entity.at("device").at("identifiers"), nlohmann::json::array({"quorvel_test_node"}))
      << config;
  EXPECT_EQ(entity.at("device").at("name"), "Quorvel on test node") << config;
  output->send(Event{"detection", "radio one", "jingle", "{\"type\":\"detection\"}", {}});
  EXPECT_TRUE(subscriber.saw(
      "1 0 q/radio one/homeassistant/event {\"event_type\":\"jingle\",\"type\":\"detection\"}"));
  EXPECT_TRUE(subscriber.saw("1 0 q/radio one/jingle {\"type\":\"detection\"}"));
  // A reload without the radio removes its entity; the TV's stays.
  output->describe_sources({{"tv", {"ident"}}});
  // An empty payload published as retained makes an MQTT broker discard the retained message on
  // that topic. The printed line then ends in the space that follows the topic.
  EXPECT_TRUE(subscriber.saw("1 0 " + radio_config + " "));
  // A new subscriber is sent what is still retained. The TV's configuration is awaited first, so
  // that the radio's absence is not judged before retained messages have begun to arrive.
  Subscriber later(broker, "homeassistant/#");
  EXPECT_TRUE(poll_until([&] {
    return !later.lines_starting("1 1 homeassistant/event/test_node_tv/config {").empty();
  }));
  EXPECT_TRUE(later.lines_starting("1 1 " + radio_config).empty());
  output->finish(Clock::now() + Patience);
}

TEST(MqttOutput, LogsInWithCredentialsFromAFileAndNeverShowsThePassword) {
  ScratchDirectory scratch;
  BrokerOptions login;
  login.user = "watch";
  login.password = "s3cret-word";
  MqttBroker broker(scratch, login);
  // This broker takes no anonymous clients, so the test's own subscriber has to log in as well.
  Subscriber subscriber(broker, "q/#", "", login);
  const std::string credentials = scratch.file("credentials");
  write_text(credentials, "user=watch\npassword=s3cret-word\n");
  ::chmod(credentials.c_str(), 0600);
  LogLines log;
  auto output = mqtt_output(broker.url("q"), log, [&](MqttSettings& settings) {
    settings.credentials_file = credentials;
  });
  ASSERT_TRUE(saw_status(subscriber, "online"));
  output->finish(Clock::now() + Patience);

  const std::string wrong = scratch.file("wrong");
  write_text(wrong, "user=watch\npassword=s3cret-guess\n");
  ::chmod(wrong.c_str(), 0600);
  LogLines refused;
  auto stranger = mqtt_output(broker.url("q"), refused,
                              [&](MqttSettings& settings) { settings.credentials_file = wrong; });
  // A wrong password is treated like a broker that is away: the output exists, goes on trying and
  // keeps its events.
  EXPECT_TRUE(refused.saw(broker_label(broker) +
                          ": the broker refused the connection: not authorised; tried again from 1 "
                          "s to 60 s apart, events kept meanwhile"));
  stranger->finish(Clock::now() + Patience);
  // Both passwords begin with "s3cret", so one search covers the right one and the wrong one.
  for (const std::string& line : log.lines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
  for (const std::string& line : refused.lines()) {
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }

  ::chmod(credentials.c_str(), 0644);
  MqttSettings settings;
  settings.address = *event_outputs::parse_mqtt_url(broker.url("q"));
  settings.credentials_file = credentials;
  // The right password no longer helps once others may read the file: create() itself returns the
  // error, and there is no output to connect.
  const auto unsafe = MqttOutput::create(settings, log.log());
  ASSERT_FALSE(unsafe.ok());
  EXPECT_EQ(unsafe.error(), "the MQTT credentials file " + credentials +
                                " may be read or changed by other users (mode 0644): chmod o-rwx " +
                                credentials);
}

// mqtts checks the broker's certificate against the CA given (or the system's) and its name.
TEST(MqttOutput, TlsVerifiesTheBrokersCertificateAndName) {
  ScratchDirectory scratch;
  MqttBroker broker(scratch, with_tls());
  Subscriber subscriber(broker, "q/#");
  LogLines log;
  // The certificate is made for "localhost" by the test's own CA, so both the host in the url and
  // the CA file must match for this connection to succeed.
  auto output = mqtt_output(broker.tls_url("localhost", "q"), log,
                            [&](MqttSettings& settings) { settings.ca_file = broker.ca_file(); });
  ASSERT_TRUE(saw_status(subscriber, "online"));
  output->send(numbered(1));
  EXPECT_TRUE(subscriber.saw(numbered_line(1)));
  output->finish(Clock::now() + Patience);

  LogLines untrusted;
  // Without a CA file the system's CAs decide, and the test's own CA is not among them.
  auto stranger = mqtt_output(broker.tls_url("localhost", "q"), untrusted);
  EXPECT_TRUE(poll_until([&] { return !untrusted.holding("certificate verify failed").empty(); }))
      << ::testing::PrintToString(untrusted.lines());
  stranger->finish(Clock::now() + Patience);

  LogLines misnamed;
  // Here the CA is right and only the name is wrong: the address reaches the same broker, but the
  // certificate names "localhost". Verification fails with the same words as for an unknown CA.
  auto wrong_name =
      mqtt_output(broker.tls_url("127.0.0.1", "q"), misnamed,
                  [&](MqttSettings& settings) { settings.ca_file = broker.ca_file(); });
  EXPECT_TRUE(poll_until([&] { return !misnamed.holding("certificate verify failed").empty(); }))
      << ::testing::PrintToString(misnamed.lines());
  wrong_name->finish(Clock::now() + Patience);
  // Checked after both finish() calls, so that the whole life of each output is covered.
  EXPECT_TRUE(untrusted.holding(": connected").empty());
  EXPECT_TRUE(misnamed.holding(": connected").empty());

  MqttSettings plain;
  plain.address = *event_outputs::parse_mqtt_url(broker.url("q"));
  plain.ca_file = broker.ca_file();
  const auto refused = MqttOutput::create(plain, log.log());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "an MQTT CA file is for an mqtts:// broker only");
}

// A SIGTERM with the broker away: finish() keeps its deadline, and the events wait in the spool.
TEST(MqttOutput, FinishKeepsItsDeadlineWithTheBrokerAway) {
  ScratchDirectory scratch;
  const std::string spool = scratch.file("mqtt.spool");
  LogLines log;
  // A free port stands for the absent broker, with no process to start or stop.
  const int port = testing_support::free_port();
  auto output = mqtt_output("mqtt://127.0.0.1:" + std::to_string(port) + "/q", log,
                            [&](MqttSettings& settings) { settings.spool_file = spool; });
  output->send(numbered(1));
  output->send(numbered(2));
  const auto started = Clock::now();
  output->finish(started + 500ms);
  // The deadline is 500 ms; the limit of 5 s leaves room for a slow machine and still catches a
  // finish() that waits for the broker.
  EXPECT_LT(Clock::now() - started, 5s);
  // Exactly the two events are kept: the status is not among the spooled messages.
  EXPECT_EQ(event_outputs::read_spool_file(spool)->messages.size(), 2U);
  EXPECT_TRUE(log.has("MQTT broker 127.0.0.1:" + std::to_string(port) +
                      ": 2 messages were not delivered by the end and are kept in the spool " +
                      spool));
}

}  // namespace
