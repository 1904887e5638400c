#include "host/script_player.h"

#include <fstream>
#include <iostream>

#include "host/terminal/screen_dump.h"

namespace host {

namespace {
// Time for the program to take the script's last keys before the machine goes off.
constexpr pc::Nanoseconds PowerOffGrace = pc::NanosecondsPerSecond;
}  // namespace

void schedule_key_script(pc::Machine& machine, const KeyScript& script, bool power_off_at_end) {
  pc::Clock& clock = machine.clock();
  for (const ScriptStep& step : script.steps) {
    if (const auto* keys = std::get_if<ScriptKeys>(&step.action)) {
      clock.schedule_at(step.at, [&machine, codes = keys->scan_codes] {
        for (const std::uint8_t code : codes) {
          machine.push_scan_code(code);
        }
      });
    } else if (const auto* dump = std::get_if<ScriptDump>(&step.action)) {
      clock.schedule_at(step.at, [&machine, path = dump->path] {
        machine.publish_screen();
        write_screen_dump(machine.screen(), path);
      });
    }
  }
  if (power_off_at_end) {
    clock.schedule_at(script.end + PowerOffGrace, [&machine] { machine.power_off(); });
  }
}

bool write_screen_dump(const pc::ScreenSnapshot& screen, const std::string& path) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << format_screen_dump(screen);
  out.close();
  if (!out) {
    std::cerr << "quorvel: cannot write the screen dump " << path << "\n";
    return false;
  }
  return true;
}

}  // namespace host
