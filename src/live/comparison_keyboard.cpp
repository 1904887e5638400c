/*
 * Takes over the keyboard interrupt for the length of a run and turns raw key bytes into changed
 * settings or the end of the run. The handler reads and acknowledges a byte, then
 * act_on_comparison_key updates the shared state and redraws the cell concerned. Esc leads to
 * leave_comparison, which winds up the run from inside the interrupt and enters the menu instead
 * of returning to the interrupted loop.
 */
#include "live/comparison_keyboard.h"

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "audio/interrupt_controllers.h"
#include "audio/mixer_settings.h"
#include "audio/transfer_engine.h"
#include "console/number_output.h"
#include "console/text_screen.h"
#include "live/comparison_screen_cells.h"
#include "live/listing_log.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"

namespace live {

namespace {

constexpr std::uint8_t KeyboardVector = 0x09;
constexpr std::uint16_t KeyboardDataPort = 0x60;
constexpr std::uint16_t KeyboardControlPort = 0x61;
constexpr std::uint8_t KeyboardAcknowledgeBit = 0x80;

// A release code is the press code with bit 7 set: Esc is 0x01 pressed and 0x81 released.
enum ComparisonKey : std::uint8_t {
  UpPressed = 0x48,
  DownPressed = 0x50,
  PgUpPressed = 0x49,
  PgDnPressed = 0x51,
  CPressed = 0x2E,
  EscReleased = 0x81,
};

// The volume limit is the "/31" shown on the screen; the threshold limit is the largest number its
// two-digit cell can hold.
constexpr std::uint8_t LargestVolume = 31;
constexpr std::uint8_t LargestThreshold = 99;

void show_setting(std::uint8_t row, std::uint8_t value) {
  console::set_cursor(row, ValueColumn);
  console::print_decimal(value, 2);
  console::hide_cursor();
}

// The caller checks the limits first: in eight bits, a step down from 0 would wrap to 255.
void change_volume(int step) {
  state::AppState& app = state::app();
  app.input.volume = static_cast<std::uint8_t>(app.input.volume + step);
  audio::apply_mixer_settings();
  show_setting(VolumeRow, app.input.volume);
}

void change_threshold(int step) {
  state::AppState& app = state::app();
  app.comparison.comparison_threshold =
      static_cast<std::uint8_t>(app.comparison.comparison_threshold + step);
  show_setting(ThresholdRow, app.comparison.comparison_threshold);
}

}  // namespace

void install_keyboard_handler() {
  // Must run once per run: a second call would save our own handler as the old one, and restoring
  // would then leave it installed.
  state::app().comparison.saved_keyboard_vector = pc::dos::get_vector(KeyboardVector);
  pc::dos::set_vector(KeyboardVector, comparison_keyboard_handler);
}

void restore_keyboard_handler() {
  pc::dos::set_vector(KeyboardVector, state::app().comparison.saved_keyboard_vector);
}

void comparison_keyboard_handler() {
  const std::uint8_t scan_code = pc::port_in(KeyboardDataPort);
  const std::uint8_t control = pc::port_in(KeyboardControlPort);
  // Bit 7 raised and lowered again tells the keyboard hardware that the byte was taken; the port's
  // other bits go back as they were read.
  pc::port_out(KeyboardControlPort, control | KeyboardAcknowledgeBit);
  pc::port_out(KeyboardControlPort, control & ~KeyboardAcknowledgeBit);
  act_on_comparison_key(scan_code);
  pc::port_out(audio::MasterCommandPort, audio::NonSpecificEndOfInterrupt);
}

void act_on_comparison_key(std::uint8_t scan_code) {
  state::AppState& app = state::app();
  switch (scan_code) {
    case UpPressed:
      if (app.input.volume < LargestVolume) {
        change_volume(+1);
      }
      break;
    case DownPressed:
      if (app.input.volume > 0) {
        change_volume(-1);
      }
      break;
    case PgUpPressed:
      if (app.comparison.comparison_threshold < LargestThreshold) {
        change_threshold(+1);
      }
      break;
    case PgDnPressed:
      if (app.comparison.comparison_threshold > 0) {
        change_threshold(-1);
      }
      break;
    case CPressed:
      // Switches between 0 and 1, the two values this setting may have. "No $" is padded so that
      // it covers all of "Yes".
      app.comparison.check_files_enabled =
          static_cast<std::uint8_t>(1 - app.comparison.check_files_enabled);
      console::print_at(CheckFilesRow, ValueColumn,
                        app.comparison.check_files_enabled == 1 ? "Yes$" : "No $");
      console::hide_cursor();
      break;
    case EscReleased:
      leave_comparison();  // sends this interrupt's end itself: it does not come back
    default:
      break;
  }
}

void leave_comparison() {
  state::AppState& app = state::app();
  console::clear_screen();
  // The card stops asking for transfers before its DMA channel is masked.
  audio::dsp_write(audio::DspPauseDma8);
  audio::mask_dma_channel();
  restore_keyboard_handler();
  // The handler's own end of interrupt is never reached on this path. Without this one the
  // controller would hold back further keyboard interrupts in the menu.
  pc::port_out(audio::MasterCommandPort, audio::NonSpecificEndOfInterrupt);
  // The interrupt was entered with interrupts off, and no return from it will turn them on again.
  pc::sti();
  log_finish();
  pc::dos::flush_keyboard();
  // Without MMX the run compared only the first selected pattern; the operator's selection
  // comes back for the menu.
  app.menu.comparison_mask = app.comparison.selection_before_run;
  state::menu_restart();
}

}  // namespace live
