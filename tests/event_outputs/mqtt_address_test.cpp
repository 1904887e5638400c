#include "event_outputs/mqtt_address.h"

#include <gtest/gtest.h>

namespace {

using event_outputs::parse_mqtt_url;

struct Address {
  const char* url;
  bool tls;
  const char* host;
  int port;
  const char* prefix;
};

TEST(MqttAddress, ReadsHostPortAndPrefix) {
  const Address addresses[] = {
      {"mqtt://broker/home", false, "broker", 1883, "home"},
      {"mqtts://broker/home", true, "broker", 8883, "home"},
      {"MQTT://Broker.Example:1884/a/b/c", false, "Broker.Example", 1884, "a/b/c"},
      {"mqtt://192.168.1.2:65535/x", false, "192.168.1.2", 65535, "x"},
      {"mqtts://[::1]:8884/x", true, "::1", 8884, "x"},
      {"mqtt://[fe80::1]/x", false, "fe80::1", 1883, "x"},
      {"mqtt://broker", false, "broker", 1883, "quorvel"},
      {"mqtt://broker/", false, "broker", 1883, "quorvel"},
      {"mqtt://broker/home/", false, "broker", 1883, "home"},
      {"mqtt://broker/radio monitor/é", false, "broker", 1883, "radio monitor/é"},
  };
  for (const Address& expected : addresses) {
    const auto address = parse_mqtt_url(expected.url);
    ASSERT_TRUE(address.ok()) << expected.url << ": " << address.error();
    EXPECT_EQ(address->tls, expected.tls) << expected.url;
    EXPECT_EQ(address->host, expected.host) << expected.url;
    EXPECT_EQ(address->port, expected.port) << expected.url;
    EXPECT_EQ(address->prefix, expected.prefix) << expected.url;
  }
}

TEST(MqttAddress, RefusesWhatIsNoBrokerOrNoSafePrefix) {
  const std::pair<const char*, const char*> refusals[] = {
      {"http://broker/x", "does not start with mqtt:// or mqtts://"},
      {"broker:1883", "does not start with mqtt:// or mqtts://"},
      {"mqtt:///x", "names no host"},
      {"mqtt://:1883/x", "names no host"},
      {"mqtt://broker:/x", "has a : without a port"},
      {"mqtt://broker:0/x", "has a port that is not 1 to 65535"},
      {"mqtt://broker:65536/x", "has a port that is not 1 to 65535"},
      {"mqtt://broker:18x3/x", "has a port that is not 1 to 65535"},
      {"mqtt://[::1/x", "has a [ without ]"},
      {"mqtt://[::1]x/x", "has something after its ] that is not :PORT"},
      {"mqtt://broker/a/+/b", "its topic prefix may not hold + or #"},
      {"mqtt://broker/a/#", "its topic prefix may not hold + or #"},
      {"mqtt://broker/a//b", "its topic prefix has an empty level"},
      {"mqtt://broker/$SYS", "its topic prefix may not start with $ (the broker's own topics)"},
      {"mqtt://broker/a\x01",
       "its topic prefix holds a character MQTT does not take (a control "
       "character, or not UTF-8)"},
      {"mqtt://broker/\xff",
       "its topic prefix holds a character MQTT does not take (a control "
       "character, or not UTF-8)"},
  };
  for (const auto& [url, why] : refusals) {
    const auto address = parse_mqtt_url(url);
    ASSERT_FALSE(address.ok()) << url;
    EXPECT_EQ(address.error(), "the MQTT URL \"" + std::string(url) + "\" " + why);
  }
}

// A password on the command line would sit in the process list and the shell's history: it is
// refused, and the message never repeats it.
TEST(MqttAddress, RefusesCredentialsInTheUrlWithoutRepeatingThem) {
  for (const char* url :
       {"mqtt://user:s3cret@broker/x", "mqtts://user@broker", "ftp://u:s3cret@b"}) {
    const auto address = parse_mqtt_url(url);
    ASSERT_FALSE(address.ok()) << url;
    EXPECT_EQ(address.error(),
              "the MQTT URL may not hold a user or password: put them in a credentials file");
  }
  EXPECT_TRUE(parse_mqtt_url("mqtt://broker/user@home").ok());
}

TEST(MqttAddress, NamesTheBrokerAsLogLinesDo) {
  EXPECT_EQ(event_outputs::broker_name(*parse_mqtt_url("mqtt://broker/x")), "broker:1883");
  EXPECT_EQ(event_outputs::broker_name(*parse_mqtt_url("mqtts://[::1]/x")), "[::1]:8883");
}

}  // namespace
