#include "monitor/monitor_trace.h"

#include <cstdint>

#include "console/text_screen.h"
#include "console/vga_registers.h"
#include "kernels/signal_encoding.h"
#include "monitor/monitor_screen.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace monitor {

namespace {

constexpr std::uint16_t FilteredSamples = state::MonitorFrameSamples - 2;
constexpr std::uint16_t FrameGroups = state::MonitorFrameSamples / 16;
constexpr std::uint8_t TracePlanes = 0x0A;    // planes 1 and 3: the trace crosses the grid
constexpr std::uint8_t RedLinePlanes = 0x0C;  // planes 2 and 3

void set_map_mask(std::uint8_t planes) {
  pc::port_out(console::SequencerIndexPort, console::MapMaskRegister);
  pc::port_out(console::SequencerDataPort, planes);
}

// The rise bit of frame position i, in the encoded signal's layout: group g in word 29 - g, the
// earliest sample in bit 15, each word low byte first.
bool rise_bit(const std::array<std::uint8_t, state::MonitorFrameSamples / 8>& bits, std::size_t i) {
  const std::size_t word = FrameGroups - 1 - i / 16;
  const std::size_t bit = 15 - i % 16;
  return ((bits[2 * word + bit / 8] >> (bit % 8)) & 1) != 0;
}

void clear_last_rise_bit(std::array<std::uint8_t, state::MonitorFrameSamples / 8>& bits) {
  bits[0] = static_cast<std::uint8_t>(bits[0] & ~1U);  // position 479: word 0, bit 0
}

// Erases each column's old dot (giving a grid dot back its colour) and draws the new one.
void draw_trace() {
  state::MonitorState& monitor = state::app().monitor;
  for (std::size_t i = 0; i < state::MonitorFrameSamples; ++i) {
    const auto x = static_cast<std::uint16_t>(TraceLeft + i);
    const auto y = static_cast<std::uint16_t>(monitor.monitor_frame[i] + TraceTop);
    const std::uint16_t old_row = monitor.monitor_prev_rows[i];
    const bool on_grid = pc::bios::read_pixel(x, old_row) == TraceOnGridColour;
    pc::bios::write_pixel(x, old_row, on_grid ? GridColour : Black);
    monitor.monitor_prev_rows[i] = y;
    pc::bios::write_pixel(x, y, TraceColour);
  }
}

void draw_red_line() {
  state::MonitorState& monitor = state::app().monitor;
  set_map_mask(RedLinePlanes);
  clear_last_rise_bit(monitor.monitor_bits);
  for (std::size_t i = 0; i < state::MonitorFrameSamples; ++i) {
    pc::bios::write_pixel(static_cast<std::uint16_t>(TraceLeft + i), RedLineRow,
                          rise_bit(monitor.monitor_bits, i) ? RedLineColour : Black);
  }
  set_map_mask(TracePlanes);
}

}  // namespace

void draw_monitor_frame() {
  state::MonitorState& monitor = state::app().monitor;
  if ((monitor.filter_toggle & 1) != 0) {
    kernels::smooth_samples(monitor.monitor_frame, FilteredSamples);
  }
  kernels::encode_signal(monitor.monitor_frame, FrameGroups, monitor.monitor_bits);
  if ((monitor.red_line_toggle & 1) == 0) {
    monitor.monitor_bits.fill(0);
  }
  console::wait_vertical_retrace();
  draw_trace();
  draw_red_line();
}

}  // namespace monitor
