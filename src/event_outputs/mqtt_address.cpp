#include "event_outputs/mqtt_address.h"

#include <algorithm>
#include <charconv>

#include "event_outputs/mqtt_text.h"

namespace event_outputs {

namespace {

constexpr std::string_view DefaultPrefix = "quorvel";

bool starts_with_lowercase(std::string_view text, std::string_view start) {
  if (text.size() < start.size()) {
    return false;
  }
  return std::equal(start.begin(), start.end(), text.begin(), [](char wanted, char given) {
    return wanted == (given >= 'A' && given <= 'Z' ? static_cast<char>(given - 'A' + 'a') : given);
  });
}

// Done when the topic levels of a prefix are good; else what is wrong with them.
common::Result<void> check_prefix(std::string_view prefix) {
  if (prefix.front() == '$') {
    return common::Failure{"its topic prefix may not start with $ (the broker's own topics)"};
  }
  std::size_t start = 0;
  for (;;) {
    const std::size_t slash = prefix.find('/', start);
    const std::string_view level = prefix.substr(start, slash - start);
    if (level.empty()) {
      return common::Failure{"its topic prefix has an empty level"};
    }
    if (level.find_first_of("+#") != std::string_view::npos) {
      return common::Failure{"its topic prefix may not hold + or #"};
    }
    for (std::size_t at = 0; at < level.size();) {
      const std::size_t length = mqtt_character_length(level, at);
      if (length == 0) {
        return common::Failure{
            "its topic prefix holds a character MQTT does not take (a control character, or "
            "not UTF-8)"};
      }
      at += length;
    }
    if (slash == std::string_view::npos) {
      return {};
    }
    start = slash + 1;
  }
}

}  // namespace

common::Result<MqttAddress> parse_mqtt_url(std::string_view url) {
  using Parsed = common::Result<MqttAddress>;
  // Before anything that would repeat the URL in a message: it may hold a password.
  const std::size_t scheme_end = url.find("://");
  const std::size_t authority_start = scheme_end == std::string_view::npos ? 0 : scheme_end + 3;
  if (url.substr(authority_start, url.find('/', authority_start) - authority_start).find('@') !=
      std::string_view::npos) {
    return Parsed::failure(
        "the MQTT URL may not hold a user or password: put them in a credentials file");
  }
  const auto wrong = [url](const std::string& why) {
    return Parsed::failure("the MQTT URL \"" + std::string(url) + "\" " + why);
  };
  MqttAddress address;
  std::string_view rest;
  if (starts_with_lowercase(url, "mqtt://")) {
    rest = url.substr(7);
  } else if (starts_with_lowercase(url, "mqtts://")) {
    address.tls = true;
    address.port = 8883;
    rest = url.substr(8);
  } else {
    return wrong("does not start with mqtt:// or mqtts://");
  }
  const std::size_t slash = rest.find('/');
  const std::string_view authority = rest.substr(0, slash);
  std::string_view port_text;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      return wrong("has a [ without ]");
    }
    address.host = authority.substr(1, close - 1);
    const std::string_view after = authority.substr(close + 1);
    if (!after.empty() && after.front() != ':') {
      return wrong("has something after its ] that is not :PORT");
    }
    port_text = after.empty() ? after : after.substr(1);
    if (after == ":") {
      return wrong("has a : without a port");
    }
  } else {
    const std::size_t colon = authority.find(':');
    address.host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
      port_text = authority.substr(colon + 1);
      if (port_text.empty()) {
        return wrong("has a : without a port");
      }
    }
  }
  if (address.host.empty()) {
    return wrong("names no host");
  }
  if (!port_text.empty()) {
    int port = 0;
    const auto [end, error] =
        std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
    if (error != std::errc() || end != port_text.data() + port_text.size() || port < 1 ||
        port > 65535) {
      return wrong("has a port that is not 1 to 65535");
    }
    address.port = port;
  }
  std::string_view prefix = slash == std::string_view::npos ? "" : rest.substr(slash + 1);
  if (!prefix.empty() && prefix.back() == '/') {
    prefix.remove_suffix(1);
  }
  address.prefix = prefix.empty() ? DefaultPrefix : prefix;
  if (const auto checked = check_prefix(address.prefix); !checked) {
    return wrong(checked.error());
  }
  return address;
}

std::string broker_name(const MqttAddress& address) {
  const bool bracketed = address.host.find(':') != std::string::npos;
  return (bracketed ? "[" + address.host + "]" : address.host) + ":" + std::to_string(address.port);
}

}  // namespace event_outputs
