#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/result.h"
#include "host/audio/endpoint_choice.h"
#include "pc/machine.h"

namespace host {

enum class FrontendKind { Automatic, Terminal, Headless };

// How the host builds and presents the virtual PC. None of these reach the program's own
// settings, which start from their fixed values at every start.
struct HostOptions {
  FrontendKind frontend = FrontendKind::Automatic;
  pc::MachineConfig machine;
  AudioOptions audio;  // opened into the machine's endpoints by main()
  std::optional<std::string> key_script_path;
  std::optional<std::string> dump_screen_path;
  bool show_help = false;
  bool show_version = false;
  bool list_devices = false;
};

common::Result<HostOptions> parse_options(std::span<const char* const> arguments);
std::string help_text();
std::string version_text();

}  // namespace host
