/*
 * Runs a comparison from loading the patterns to the endless loop over captured blocks. The
 * agreement table is built first because the check of each pattern needs it; capture and the
 * keyboard handler start only when patterns, screen and history are ready. From then on the
 * capture handler delivers blocks and sets block_ready, while comparison_busy tells it when to
 * hold a block back. A refused pattern or Esc ends the run in the main menu.
 */
#include "live/comparison_loop.h"

#include <array>

#include "audio/transfer_engine.h"
#include "console/random_words.h"
#include "console/text_screen.h"
#include "kernels/agreement_table.h"
#include "kernels/block_encoding.h"
#include "kernels/coincidence.h"
#include "kernels/pattern_acceptability.h"
#include "live/capture_pipeline.h"
#include "live/comparison_keyboard.h"
#include "live/comparison_screen.h"
#include "live/comparison_screen_cells.h"
#include "live/kernel_dispatch.h"
#include "live/listing_log.h"
#include "live/results_display.h"
#include "live/time_text.h"
#include "patterns/pattern_files.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "state/foreground_reentry.h"

namespace live {

namespace {

constexpr const char* CheckDirectories[] = {"check1", "check2", "check3"};

// The boxes of the used slots, slot 1 first, and how many there are.
struct SlotBoxes {
  std::array<std::uint8_t, kernels::PatternSlots> box{};
  std::size_t count = 0;
};

// Walks the mask in the same order as prepare_patterns, so a slot's results reach the right box:
// mask 0b101 gives boxes 1 and 3 for slots 0 and 1.
SlotBoxes slot_boxes(std::uint8_t mask) {
  SlotBoxes slots;
  for (std::uint8_t k = 1; k <= 3; ++k) {
    if ((mask & (1 << (k - 1))) != 0) {
      slots.box[slots.count++] = k;
    }
  }
  return slots;
}

void draw_wait_screen() {
  console::clear_screen();
  console::draw_header_line();
  console::print_at(13, 27, "Please Wait Few Seconds...$");
  console::hide_cursor();
  // A key typed ahead would otherwise end the wait in refuse_pattern at once.
  pc::dos::flush_keyboard();
}

[[noreturn]] void refuse_pattern(std::uint8_t pattern) {
  const char digit[] = {static_cast<char>('0' + pattern), '$'};
  console::print_at(13, 19, "Sorry, but Your Pattern-$");
  console::print_text(digit);
  console::print_text(" is not acceptable.$");
  // The text starts at column 19 and "Pattern-K" 16 characters later, at 35; it is 9 cells long.
  console::paint_attr(13, 35, 9, console::BrightText);
  console::print_at(14, 12, "So, RECORD a new pattern, please (try increase the volume).$");
  console::print_at(22, 33, "Press any key$");
  console::paint_attr(22, 33, 13, console::BrightText);
  console::hide_cursor();
  while (!pc::bios::keystroke_status()) {
  }
  console::clear_screen();
  // Without MMX the mask was narrowed to one pattern; the menu gets the operator's selection back.
  state::app().menu.comparison_mask = state::app().comparison.selection_before_run;
  state::menu_restart();
}

void start_timing() {
  state::AppState& app = state::app();
  app.comparison.timing_start_ticks = static_cast<std::uint16_t>(pc::bios::tick_count());
  app.comparison.timing_start_ns = pc::fine_time_ns();
}

}  // namespace

std::uint8_t prepare_patterns() {
  state::AppState& app = state::app();
  std::size_t slot = 0;
  for (std::uint8_t k = 1; k <= 3; ++k) {
    if ((app.menu.comparison_mask & (1 << (k - 1))) == 0) {
      continue;
    }
    // The file's samples pass through the first half of the capture buffer, so all patterns must
    // be loaded before capture starts.
    patterns::read_pattern_file(app.files.pattern_file_names[k - 1].data());
    kernels::encode_block(app.buffers.sample_buffers[0], app.kernel.pattern_codes[slot]);
    if (!kernels::is_pattern_acceptable(app.kernel.pattern_codes[slot],
                                        app.kernel.agreement_table)) {
      return k;
    }
    // Advances for selected patterns only, which leaves no gaps: mask 0b110 puts pattern 2 in slot
    // 0 and pattern 3 in slot 1.
    ++slot;
  }
  return 0;
}

void run_comparison() {
  state::AppState& app = state::app();
  kernels::build_agreement_table(app.kernel.agreement_table);
  draw_wait_screen();
  // Saved before the mask is narrowed, since both ways out of the run restore it from here.
  app.comparison.selection_before_run = app.menu.comparison_mask;
  if (app.startup.has_mmx != 1) {
    // A number ANDed with its negative keeps its lowest set bit: 0b110 becomes 0b010, so pattern 2
    // alone is compared. An empty mask stays empty.
    app.menu.comparison_mask =
        static_cast<std::uint8_t>(app.menu.comparison_mask & state::AllPatternsMask &
                                  -(app.menu.comparison_mask & state::AllPatternsMask));
  }
  if (const std::uint8_t refused = prepare_patterns(); refused != 0) {
    refuse_pattern(refused);
  }
  for (const char* directory : CheckDirectories) {
    pc::dos::make_directory(directory);  // most often it is there from an earlier run
  }
  draw_comparison_screen();
  console::fill_random(app.kernel.history_code);
  log_start();
  // Esc can leave a run in the middle of a comparison with this still at 1; the handler would then
  // hold back the first block of the next run.
  app.comparison.comparison_busy = 0;
  app.comparison.block_held = 0;
  audio::start_comparison_capture(comparison_block_handler);
  app.flags.block_ready = 0;
  install_keyboard_handler();

  const SlotBoxes slots = slot_boxes(app.menu.comparison_mask);
  for (;;) {
    while (app.flags.block_ready == 0) {
      pc::halt();
    }
    app.comparison.comparison_busy = 1;  // a block that completes from here on is held back
    // Cleared before the comparison, so a block that completes during it sets the flag again and
    // the next round starts without waiting.
    app.flags.block_ready = 0;
    take_held_block();
    start_timing();
    compare_block(slots.count);
    format_time_text();
    console::print_at(CurrentTimeRow, ValueColumn, app.comparison.time_text.data());
    for (std::size_t slot = 0; slot < slots.count; ++slot) {
      show_coincidence(kernels::compute_coincidence(app.kernel.slot_stats[slot]), slots.box[slot]);
    }
    show_performance();
    // Only now may the handler write live_code and last_block_copy again; until here both belong
    // to the block being shown.
    app.comparison.comparison_busy = 0;
  }
}

}  // namespace live
