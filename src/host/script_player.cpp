/*
 * Plays key scripts on the machine's clock and writes screen dumps. Scheduling only queues
 * callbacks; the keys, dumps and power-off happen when the clock reaches their times, and dumps
 * end in write_screen_dump(), which can also be called directly.
 */
#include "host/script_player.h"

#include <fstream>
#include <iostream>

#include "host/png_file.h"
#include "host/terminal/graphics_text.h"
#include "host/terminal/screen_dump.h"

namespace host {

namespace {
// Time for the program to take the script's last keys before the machine goes off.
constexpr pc::Nanoseconds PowerOffGrace = pc::NanosecondsPerSecond;
}  // namespace

// The callbacks copy the codes and paths and share the font, so `script` may go once this returns;
// `machine` is held by reference and must outlive them.
void schedule_key_script(pc::Machine& machine, const KeyScript& script, bool power_off_at_end,
                         std::shared_ptr<const pc::Font8x16> font) {
  pc::Clock& clock = machine.clock();
  for (const ScriptStep& step : script.steps) {
    if (const auto* keys = std::get_if<ScriptKeys>(&step.action)) {
      clock.schedule_at(step.at, [&machine, codes = keys->scan_codes] {
        for (const std::uint8_t code : codes) {
          machine.push_scan_code(code);
        }
      });
    } else if (const auto* dump = std::get_if<ScriptDump>(&step.action)) {
      clock.schedule_at(step.at, [&machine, path = dump->path, font] {
        // Published first, so that the dump shows the screen as of this step.
        machine.publish_screen();
        write_screen_dump(machine.screen(), path, font.get());
      });
    }
  }
  if (power_off_at_end) {
    clock.schedule_at(script.end + PowerOffGrace, [&machine] { machine.power_off(); });
  }
}

namespace {

bool write_text_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Closed before the test, because a failed write may show only when the buffer is flushed.
  out.close();
  if (!out) {
    std::cerr << "quorvel: cannot write the screen dump " << path.string() << "\n";
    return false;
  }
  return true;
}

}  // namespace

bool write_screen_dump(const pc::ScreenSnapshot& screen, const std::string& path,
                       const pc::Font8x16* font) {
  // Graphics mode without pixels also goes this way, as the code below dereferences them.
  if (screen.mode != pc::VideoMode::Graphics || !screen.pixels) {
    return write_text_file(path, format_screen_dump(screen));
  }
  const GraphicsDumpPaths paths = graphics_dump_paths(path);
  // The PNG comes first; if it fails, no text file is written.
  const std::string problem = write_graphics_png(paths.png, *screen.pixels);
  if (!problem.empty()) {
    std::cerr << "quorvel: " << problem << "\n";
    return false;
  }
  return write_text_file(
      paths.text, format_graphics_text_dump(GraphicsTextReader(font).read(*screen.pixels), screen));
}

}  // namespace host
