/*
 * Runs the main menu as a loop from keystroke to highlight move or action. enter_menu brings card
 * and screen to the state its entry asks for and hands over to menu_key_loop, which passes arrows
 * to next_menu_cell and Enter to run_action. The highlighted cell lives in AppState's menu_cursor,
 * so it outlasts the unwinding that ends an action. Highlighting is a toggle, so the screen and
 * menu_cursor have to change together.
 */
#include "shell/main_menu.h"

#include <optional>

#include "audio/dsp_access.h"
#include "audio/mixer_settings.h"
#include "console/text_screen.h"
#include "live/comparison_loop.h"
#include "live/performance_screen.h"
#include "monitor/signal_monitor.h"
#include "patterns/record_and_play.h"
#include "pc/services.h"
#include "shell/exit_program.h"
#include "shell/menu_cells.h"
#include "shell/menu_navigation.h"
#include "shell/remark_editor.h"
#include "state/app_state.h"

namespace shell {

namespace {

using state::ForegroundReentry;
using state::menu_restart;

constexpr std::uint8_t ExtendedKey = 0;
constexpr std::uint8_t EscKey = 27;
constexpr std::uint8_t EnterKey = 13;
constexpr std::uint8_t UpScan = 0x48;
constexpr std::uint8_t DownScan = 0x50;
constexpr std::uint8_t LeftScan = 0x4B;
constexpr std::uint8_t RightScan = 0x4D;

std::optional<MenuMove> move_of(std::uint8_t scan_code) {
  switch (scan_code) {
    case UpScan:
      return MenuMove::Up;
    case DownScan:
      return MenuMove::Down;
    case LeftScan:
      return MenuMove::Left;
    case RightScan:
      return MenuMove::Right;
    default:
      return std::nullopt;
  }
}

// Takes the highlight off the old cell before storing the new one. When both are the same cell, as
// for Esc on EXIT, the two toggles cancel and it stays lit.
void move_highlight_to(std::uint16_t cell) {
  state::AppState& app = state::app();
  toggle_menu_highlight(app.menu.menu_cursor);
  app.menu.menu_cursor = cell;
  toggle_menu_highlight(app.menu.menu_cursor);
}

// The action of the highlighted cell. The actions that leave the menu come back through one
// of its entries; the others return here to the key loop.
void run_action() {
  state::AppState& app = state::app();
  const std::uint16_t cell = app.menu.menu_cursor;
  if (cell == ExitCell) {
    exit_program();
  }
  if (cell == SignalSourceCell) {
    monitor::signal_monitor_screen();
  }
  if (cell >= FirstRecordCell && cell < FirstPlayCell) {
    // Patterns count from 1 here, so cell 2 gives pattern 2; edit_remark below counts from 0, so
    // cell 8 gives remark 1.
    patterns::record_pattern_flow(cell - FirstRecordCell + 1);
  }
  if (cell >= FirstPlayCell && cell < FirstRemarkCell) {
    patterns::play_pattern_flow(cell - FirstPlayCell + 1);
  }
  if (cell >= FirstRemarkCell && cell < ComparisonCell) {
    edit_remark(cell - FirstRemarkCell);  // typed in the highlight's colours
  }
  if (cell >= FirstSelectionCell && cell < TestPerformanceCell) {
    toggle_menu_highlight(cell);
    // Cell 12 flips bit 1, the selection of pattern 2. The restart then redraws the row's Yes or
    // No from the mask.
    app.menu.comparison_mask ^= static_cast<std::uint8_t>(1U << (cell - FirstSelectionCell));
    menu_restart();
  }
  if (cell == ComparisonCell) {
    toggle_menu_highlight(cell);
    if ((app.menu.comparison_mask & state::AllPatternsMask) != 0) {
      live::run_comparison();
    }
    toggle_menu_highlight(cell);  // nothing selected: nothing to compare
  }
  if (cell == TestPerformanceCell) {
    toggle_menu_highlight(cell);
    live::run_performance_test();
    console::clear_screen();
    menu_restart();
  }
}

// One keystroke at a time: the key and anything typed ahead of it are consumed together.
[[noreturn]] void menu_key_loop() {
  for (;;) {
    std::optional<std::uint16_t> key;
    while (!(key = pc::bios::keystroke_status())) {
    }
    pc::dos::flush_keyboard();
    const auto character = static_cast<std::uint8_t>(*key & 0xFF);
    const auto scan_code = static_cast<std::uint8_t>(*key >> 8);
    if (character == ExtendedKey) {
      // Function keys and other extended keys have no move and are dropped.
      if (const std::optional<MenuMove> move = move_of(scan_code)) {
        const state::AppState& app = state::app();
        move_highlight_to(next_menu_cell(app.menu.menu_cursor, *move, app.menu.patterns_present));
      }
    } else if (character == EscKey) {
      move_highlight_to(ExitCell);
    } else if (character == EnterKey) {
      run_action();
    }
  }
}

}  // namespace

void enter_menu(ForegroundReentry::Entry entry) {
  if (entry == ForegroundReentry::Entry::RestartWithMode) {
    console::set_text_mode();
  }
  if (entry != ForegroundReentry::Entry::Resume) {
    // The entry may have been thrown from an interrupt handler, so interrupts can still be off
    // here.
    pc::sti();
    audio::dsp_reset();  // stops any transfer still running; the answer does not matter here
    audio::apply_mixer_settings();
    draw_menu();
    // A single toggle lights the cell only if draw_menu has just left it without a highlight.
    toggle_menu_highlight(state::app().menu.menu_cursor);
  }
  menu_key_loop();
}

}  // namespace shell
