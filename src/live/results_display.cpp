/*
 * Puts a comparison result or a speed figure on the screen and, for a detection, also updates its
 * count, the log and possibly a check file. The threshold, the counts and the switch for check
 * files come from AppState. The log entry uses time_text as it stands, so that text must be
 * brought up to date before show_coincidence is called. Likewise, timing_start_ns must be set
 * before the work that performance_percent measures.
 */
#include "live/results_display.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "console/number_output.h"
#include "console/text_screen.h"
#include "live/check_files.h"
#include "live/comparison_screen_cells.h"
#include "live/listing_log.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace live {

namespace {

// The value field has two columns; a wider value would run over the box's border.
constexpr std::uint16_t LargestShownValue = 99;

constexpr std::uint16_t RealTimePercent = 100;
constexpr std::uint16_t LargestShownPercent = 9999;
// One block period in ticks, times 100: 3 s at 1,193,180 / 65,536 ticks per second.
constexpr std::uint64_t PercentTicks = 5450;
constexpr std::uint64_t TickNumerator = 65536;  // ns per tick = 65,536e9 / 1,193,180
constexpr std::uint64_t TickDenominator = 1193180;
constexpr std::uint64_t NanosecondsPerSecond = 1'000'000'000;
// Beyond this the figure is 0 anyway; keeps the products inside 64 bits.
constexpr std::uint64_t LongestTimedNs = 1'000'000'000'000;

void scroll_history_row(std::uint8_t row) {
  std::uint8_t* line = pc::physical(console::TextBufferAddress +
                                    row * console::ScreenColumns * console::BytesPerCell);
  // Columns 5 to 76 move to 2 to 73, which frees 75 and 76 for the newest value. Source and target
  // overlap, hence memmove. Whole cells move, so a marked detection keeps its attribute as it
  // scrolls.
  std::memmove(line + (HistoryFirstMovedColumn - HistoryShift) * console::BytesPerCell,
               line + HistoryFirstMovedColumn * console::BytesPerCell,
               (HistoryLastMovedColumn - HistoryFirstMovedColumn + 1) * console::BytesPerCell);
}

}  // namespace

void show_coincidence(std::uint16_t value, std::uint8_t box) {
  state::AppState& app = state::app();
  const std::uint8_t top_row = BoxTopRows[box - 1];
  scroll_history_row(history_row(top_row));
  console::set_cursor(history_row(top_row), NewestValueColumn);
  console::print_decimal(std::min(value, LargestShownValue), 2);
  // The threshold is compared with the full value, not the capped one: 120 is shown as 99 but
  // still meets a threshold of 110.
  const bool detected = value >= app.comparison.comparison_threshold;
  console::paint_attr(history_row(top_row), NewestValueColumn, 2,
                      detected ? console::BlinkingBrightText : console::NormalText);
  if (!detected) {
    return;
  }
  std::uint16_t& count = app.comparison.detection_counts[box - 1];
  count = static_cast<std::uint16_t>(count + 1);
  console::set_cursor(top_row, ValueColumn);
  console::print_decimal(count, 3);
  log_detection(box);
  if (app.comparison.check_files_enabled == 1) {
    // The name is made for this box before the file is written.
    make_check_file_name(box);
    write_check_file();
  }
}

// A block handled in 1.5 s gives 199, the fraction being dropped. At the longest time allowed, the
// denominator is about 1.2e18, which fits in 64 bits.
std::uint16_t performance_percent() {
  const std::uint64_t elapsed_ns =
      std::min(pc::fine_time_ns() - state::app().comparison.timing_start_ns, LongestTimedNs);
  // 5,450 / (elapsed_ns / ns_per_tick), in whole numbers.
  const std::uint64_t numerator = PercentTicks * TickNumerator * NanosecondsPerSecond;
  const std::uint64_t denominator = elapsed_ns * TickDenominator;
  // Zero elapsed time shows as the largest figure; testing it first keeps the division from
  // running on zero.
  if (denominator == 0 || numerator / denominator > LargestShownPercent) {
    return LargestShownPercent;
  }
  return static_cast<std::uint16_t>(numerator / denominator);
}

void show_performance() {
  const std::uint16_t percent = performance_percent();
  console::set_cursor(PerformanceRow, ValueColumn);
  console::print_decimal(percent, 3);
  console::paint_attr(PerformanceRow, ValueColumn + 1, 2,
                      percent < RealTimePercent ? console::BlinkingRedText : console::BrightText);
  console::hide_cursor();
}

}  // namespace live
