/*
 * Turns a key script into callbacks on the machine's clock that press keys, dump the screen and,
 * if asked, power off. The callbacks hold the machine by reference, so it must outlive them. A
 * failed dump is printed to standard error and raises the flag that schedule_key_script returned.
 */
#include "host/script_player.h"

#include <iostream>

#include "host/output_file.h"
#include "host/png_file.h"
#include "host/terminal/graphics_text.h"
#include "host/terminal/screen_dump.h"

namespace host {

namespace {
// Time for the program to take the script's last keys before the machine goes off.
constexpr pc::Nanoseconds PowerOffGrace = pc::NanosecondsPerSecond;
}  // namespace

std::shared_ptr<const std::atomic<bool>> schedule_key_script(
    pc::Machine& machine, const KeyScript& script, bool power_off_at_end,
    std::shared_ptr<const pc::Font8x16> font) {
  auto dump_failed = std::make_shared<std::atomic<bool>>(false);
  pc::Clock& clock = machine.clock();
  for (const ScriptStep& step : script.steps) {
    if (const auto* keys = std::get_if<ScriptKeys>(&step.action)) {
      // The codes are copied into the callback, so the script need not outlive this function.
      clock.schedule_at(step.at, [&machine, codes = keys->scan_codes] {
        for (const std::uint8_t code : codes) {
          machine.push_scan_code(code);
        }
      });
    } else if (const auto* dump = std::get_if<ScriptDump>(&step.action)) {
      clock.schedule_at(step.at, [&machine, path = dump->path, font, dump_failed] {
        machine.publish_screen();
        if (!write_screen_dump(machine.screen(), path, font.get())) {
          *dump_failed = true;
        }
      });
    }
  }
  if (power_off_at_end) {
    // A script ending at 12 s powers the machine off at 13 s.
    clock.schedule_at(script.end + PowerOffGrace, [&machine] { machine.power_off(); });
  }
  return dump_failed;
}

namespace {

bool reported(const common::Result<void>& written) {
  if (!written) {
    std::cerr << "quorvel: " << written.error() << "\n";
  }
  return written.ok();
}

}  // namespace

bool write_screen_dump(const pc::ScreenSnapshot& screen, const std::string& path,
                       const pc::Font8x16* font) {
  // Graphics mode without pixels also takes the text route, as the code below dereferences them.
  if (screen.mode != pc::VideoMode::Graphics || !screen.pixels) {
    return reported(write_output_file(path, format_screen_dump(screen), "the screen dump"));
  }
  const GraphicsDumpPaths paths = graphics_dump_paths(path);
  // The PNG goes first; if it fails, && skips the text file.
  return reported(write_graphics_png(paths.png, *screen.pixels)) &&
         reported(write_output_file(
             paths.text.string(),
             format_graphics_text_dump(GraphicsTextReader(font).read(*screen.pixels), screen),
             "the screen dump"));
}

}  // namespace host
