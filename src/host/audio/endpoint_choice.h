#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// What one of the card's inputs or its output is bound to, as the options name it.
struct EndpointChoice {
  enum class Kind { Device, File, Demo, Silence, None };
  Kind kind = Kind::Silence;
  // Device: the SDL device's name, none for the default device. File: the path.
  std::optional<std::string> name;

  bool operator==(const EndpointChoice&) const = default;
};

struct AudioOptions {
  EndpointChoice line_in{EndpointChoice::Kind::Device, std::nullopt};
  EndpointChoice cd{EndpointChoice::Kind::Demo, std::nullopt};
  EndpointChoice microphone{EndpointChoice::Kind::Device, std::nullopt};
  EndpointChoice output{EndpointChoice::Kind::Device, std::nullopt};
  bool loop_inputs = false;  // input files start again at their end instead of falling silent
};

// "device", "device:NAME", "file:PATH", "demo" or "silence"; none when it is none of them.
std::optional<EndpointChoice> parse_input_choice(std::string_view text);
// "device", "device:NAME", "file:PATH" or "none".
std::optional<EndpointChoice> parse_output_choice(std::string_view text);

}  // namespace host
