#include "monitor/signal_monitor.h"

#include "audio/mixer_settings.h"
#include "audio/transfer_engine.h"
#include "console/vga_registers.h"
#include "monitor/monitor_keys.h"
#include "monitor/monitor_screen.h"
#include "monitor/monitor_trace.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"

namespace monitor {

namespace {

constexpr std::uint8_t WriteModeZero = 0x00;
constexpr std::uint8_t ReadPlaneOne = 0x01;
constexpr std::uint8_t TracePlanes = 0x0A;  // planes 1 and 3
constexpr std::uint8_t SourceCount = 3;
constexpr std::uint8_t EscCharacter = 0x1B;

void program_vga() {
  pc::port_out(console::GraphicsIndexPort, console::GraphicsModeRegister);
  pc::port_out(console::GraphicsDataPort, WriteModeZero);
  pc::port_out(console::GraphicsIndexPort, console::ReadMapRegister);
  pc::port_out(console::GraphicsDataPort, ReadPlaneOne);
  // Pixel writes change only planes 1 and 3, so the trace crosses the grid and leaves it whole.
  pc::port_out(console::SequencerIndexPort, console::MapMaskRegister);
  pc::port_out(console::SequencerDataPort, TracePlanes);
}

// The values shown, the VGA, the mixer, and the capture started again.
void restart() {
  show_monitor_values();
  program_vga();
  audio::apply_mixer_settings();
  audio::start_monitor_capture(monitor_capture_handler);
}

void next_source() {
  state::InputChoice& input = state::app().input;
  const auto next = static_cast<std::uint8_t>(static_cast<std::uint8_t>(input.signal_source) + 1);
  input.signal_source = static_cast<state::SignalSource>(next == SourceCount ? 0 : next);
}

// Frames until the handler accepts a key; returns that key's word.
std::uint16_t run_frames() {
  state::AppState& app = state::app();
  for (;;) {
    app.flags.block_ready = 0;
    while (app.flags.block_ready == 0) {
      pc::halt();
    }
    draw_monitor_frame();
    if (app.monitor.monitor_key != 0) {
      return app.monitor.monitor_key;
    }
  }
}

}  // namespace

void signal_monitor_screen() {
  draw_monitor_screen();
  for (;;) {
    restart();
    // Up, Down, F and R: the handler has already changed the volume or the aid.
    const auto character = static_cast<std::uint8_t>(run_frames() & 0xFF);
    if (character == EscCharacter) {
      state::menu_restart_with_mode();
    }
    if (character != 0 && character != 'F' && character != 'f' && character != 'R' &&
        character != 'r') {
      next_source();  // Enter, the one other key the handler accepts
    }
  }
}

}  // namespace monitor
