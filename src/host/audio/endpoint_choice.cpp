/*
 * Turns option text into an EndpointChoice by exact, case-sensitive matching. Each parser tries
 * its own words first and leaves the device and file forms to a shared helper, so "demo" is
 * refused as an output and "none" as an input. Unknown text yields nullopt, not a default.
 */
#include "host/audio/endpoint_choice.h"

namespace host {

namespace {

using Kind = EndpointChoice::Kind;

// The choices that input and output share: a device or a file.
std::optional<EndpointChoice> parse_device_or_file(std::string_view text) {
  if (text == "device") {
    return EndpointChoice{Kind::Device, std::nullopt};
  }
  for (const auto& [prefix, kind] : {std::pair{std::string_view("device:"), Kind::Device},
                                     std::pair{std::string_view("file:"), Kind::File}}) {
    // A prefix with nothing after it is refused. Only the prefix is cut off, so "file:a:b" gives
    // the path "a:b".
    if (text.starts_with(prefix) && text.size() > prefix.size()) {
      return EndpointChoice{kind, std::string(text.substr(prefix.size()))};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<EndpointChoice> parse_input_choice(std::string_view text) {
  if (text == "demo") {
    return EndpointChoice{Kind::Demo, std::nullopt};
  }
  if (text == "silence") {
    return EndpointChoice{Kind::Silence, std::nullopt};
  }
  return parse_device_or_file(text);
}

std::optional<EndpointChoice> parse_output_choice(std::string_view text) {
  if (text == "none") {
    return EndpointChoice{Kind::None, std::nullopt};
  }
  return parse_device_or_file(text);
}

}  // namespace host
