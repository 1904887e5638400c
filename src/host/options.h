#pragma once

#include <optional>
#include <span>
#include <string>

#include "common/result.h"
#include "host/audio/endpoint_choice.h"
#include "pc/machine.h"

namespace host {

enum class FrontendKind { Automatic, Terminal, Window, Headless };

// What the process's standard input is, for the choice of a front end.
enum class StandardInput { Terminal, Absent, Other };

// The front end `requested`, or for Automatic: the window when a display is reachable and
// standard input is a terminal or absent (started from a desktop), else the terminal when
// standard input and output are one, else headless.
FrontendKind resolve_frontend(FrontendKind requested, bool display_reachable, StandardInput input,
                              bool output_is_terminal);

// How the host builds and presents the virtual PC. None of these reach the program's own
// settings, which start from their fixed values at every start.
struct HostOptions {
  FrontendKind frontend = FrontendKind::Automatic;
  pc::MachineConfig machine;
  AudioOptions audio;  // opened into the machine's endpoints by main()
  // An input or the output was bound to a device on the command line, not by default.
  bool audio_device_named = false;
  std::optional<std::string> key_script_path;
  std::optional<std::string> dump_screen_path;
  bool show_help = false;
  bool show_version = false;
  bool list_devices = false;
};

common::Result<HostOptions> parse_options(std::span<const char* const> arguments);

// What the options need of the host, checked before the machine starts so that a run does not
// fail only at its end: a terminal for the terminal front end (`have_terminal`: standard input
// and output are one), a place the screen dump can be written. Done when all is there;
// otherwise the one-line message.
common::Result<void> check_host_needs(const HostOptions& options, bool have_terminal);
std::string help_text();
std::string version_text();

}  // namespace host
