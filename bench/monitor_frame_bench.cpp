// One frame of the signal monitor on the virtual VGA: the Filter, the red line's bits, the retrace
// wait, the 480 columns of trace (a read and two writes each) and the 480 pixels of the red line.
// A frame arrives every 78.125 ms.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "console/text_screen.h"
#include "host/console_font.h"
#include "monitor/monitor_screen.h"
#include "monitor/monitor_trace.h"
#include "pc/machine.h"
#include "state/app_state.h"

namespace {

void monitor_frame(benchmark::State& state) {
  pc::MachineConfig config;
  config.clock = pc::ClockMode::Virtual;
  config.directory = std::filesystem::temp_directory_path();
  if (auto font = host::load_system_font()) {
    config.font = std::make_shared<const pc::Font8x16>(*font);
  }
  auto machine = pc::Machine::create(config);
  if (!machine) {
    state.SkipWithError(machine.error().c_str());
    return;
  }
  (*machine)->run([&] {
    state::load_app_state();
    state::AppState& app = state::app();
    app.monitor.red_line_toggle = 1;
    monitor::draw_monitor_screen();
    std::uint32_t seed = 1;
    for (auto _ : state) {
      for (std::uint8_t& sample : app.monitor.monitor_frame) {
        seed = seed * 1664525 + 1013904223;
        sample = static_cast<std::uint8_t>(seed >> 24);
      }
      monitor::draw_monitor_frame();
    }
  });
}
BENCHMARK(monitor_frame)->Unit(benchmark::kMicrosecond);

}  // namespace
