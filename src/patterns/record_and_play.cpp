/*
 * Carries out recording and playing of a pattern while a status text and a timed bar are on
 * screen. Both flows set the transfer direction, start the transfer, let the bar run beside it and
 * then wait for transfer_done, the real end. pattern_buffer links card and file: it is saved after
 * a recording and loaded before playing. Neither flow returns; each ends by jumping back to the
 * menu.
 */
#include "patterns/record_and_play.h"

#include <cstddef>
#include <cstdint>

#include "audio/card_registers.h"
#include "audio/dsp_access.h"
#include "audio/mixer_settings.h"
#include "audio/transfer_engine.h"
#include "console/text_screen.h"
#include "patterns/pattern_files.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"

namespace patterns {

namespace {

// Beside the menu's lowest boxes.
constexpr std::uint8_t StatusRow = 22;
constexpr std::uint8_t StatusColumn = 29;
// The longer text, the recording one, has 24 characters before its $, so this many blanks erase
// either.
constexpr int StatusWidth = 24;
constexpr std::uint8_t BarRow = 21;
constexpr std::uint8_t BarColumn = 26;
constexpr int BarCells = 30;
// 30 cells of 99,999 microseconds make 2.99997 s, next to the 3 s that 18,432 samples last at 6144
// Hz.
constexpr std::uint32_t BarStepDelayUs = 99'999;

constexpr std::uint8_t LightShade = 0xB0;
constexpr std::uint8_t FullBlock = 0xDB;
constexpr std::uint8_t Blank = ' ';

constexpr char RecordingText[] = "Pattern is Recording ...$";
constexpr char PlayingText[] = " Pattern is Playing ...$";

// Pattern 1 and 2 by number; anything else is pattern 3.
std::size_t pattern_index(int pattern) {
  if (pattern == 1 || pattern == 2) {
    return static_cast<std::size_t>(pattern - 1);
  }
  return 2;
}

const char* pattern_file_name(std::size_t index) {
  return state::app().files.pattern_file_names[index].data();
}

void repeat_output(std::uint8_t character, int count) {
  for (int i = 0; i < count; ++i) {
    pc::dos::direct_console_output(character);
  }
}

void erase_status() {
  console::set_cursor(StatusRow, StatusColumn);
  repeat_output(Blank, StatusWidth);
  console::hide_cursor();
}

void wait_transfer_done() {
  // The flag is tested again after every wake-up, since an interrupt other than the transfer's may
  // end the halt.
  while (state::app().flags.transfer_done == 0) {
    pc::halt();
  }
}

}  // namespace

void record_pattern_flow(int pattern) {
  state::AppState& app = state::app();
  console::set_cursor(StatusRow, StatusColumn);
  console::print_text(RecordingText);
  app.flags.transfer_direction = state::TransferDirection::Record;
  audio::start_single_transfer();
  show_progress_bar();
  // The recording runs 256 samples longer than the bar.
  wait_transfer_done();
  erase_status();

  const std::size_t index = pattern_index(pattern);
  // A pattern just recorded always takes part in the next comparison.
  app.menu.comparison_mask = static_cast<std::uint8_t>(app.menu.comparison_mask | (1U << index));
  // Saved only now that the transfer is done, because the file is written from pattern_buffer.
  write_pattern_file(pattern_file_name(index));
  state::menu_restart();
}

void play_pattern_flow(int pattern) {
  state::AppState& app = state::app();
  // Only the pattern is heard, not the live inputs.
  audio::mixer_write(audio::MixerOutputSwitches, audio::NoInputsToOutput);
  // The samples must be in pattern_buffer before the transfer starts.
  read_pattern_file(pattern_file_name(pattern_index(pattern)));
  app.flags.transfer_direction = state::TransferDirection::Play;
  audio::start_single_transfer();
  console::set_cursor(StatusRow, StatusColumn);
  console::print_text(PlayingText);
  show_progress_bar();
  wait_transfer_done();
  erase_status();
  // The bar drops keys only while it runs; this drops those pressed during the wait after it.
  pc::dos::flush_keyboard();
  // Undoes the output switch setting made at the start, before the menu is back.
  audio::apply_mixer_settings();
  state::menu_resume();
}

void show_progress_bar() {
  console::set_cursor(BarRow, BarColumn);
  repeat_output(LightShade, BarCells);
  for (int i = 0; i < BarCells; ++i) {
    // The columns run from 26 to 55, each full block replacing one light cell.
    console::set_cursor(BarRow, static_cast<std::uint8_t>(BarColumn + i));
    pc::dos::direct_console_output(FullBlock);
    console::hide_cursor();
    // Keys pressed meanwhile are not for the menu.
    pc::dos::flush_keyboard();
    pc::bios::wait_us(BarStepDelayUs);
  }
  console::set_cursor(BarRow, BarColumn);
  repeat_output(Blank, BarCells);
  console::hide_cursor();
}

}  // namespace patterns
