/*
 * Times the comparison kernel on random codes and shows the results in a table beside fixed
 * reference figures. Each measurement stores its start in AppState, makes one kernel call and lets
 * performance_percent read the clock against that start, so these steps must keep their order. The
 * kernel is handed the agreement table, which is therefore built before the first call. Measuring
 * ends before the table is drawn, so screen output adds nothing to the times.
 */
#include "live/performance_screen.h"

#include <array>
#include <cstdint>

#include "console/cp437_text.h"
#include "console/number_output.h"
#include "console/random_words.h"
#include "console/text_screen.h"
#include "kernels/agreement_table.h"
#include "live/kernel_dispatch.h"
#include "live/results_display.h"
#include "pc/services.h"
#include "state/app_state.h"

namespace live {

namespace {

using console::cp437;

constexpr std::uint8_t TableColumn = 11;
// The last cell's first column: the border and the four cells before it take 47 columns, and 11 +
// 47 = 58. A three-digit figure at 61 ends two columns before the % sign at 65.
constexpr std::uint8_t ThisComputerColumn = 58;
constexpr std::uint8_t FigureColumn = 61;
constexpr std::uint8_t ThisComputerWidth = 11;

constexpr auto TableTop = cp437("┌──────────────┬───────┬───────────┬──────────┬───────────┐$");
constexpr auto TableHeading1 =
    cp437("│              │Pentium│Pentium MMX│AMD K6 MMX│   This    │$");
constexpr auto TableHeading2 =
    cp437("│   Comparison │133 Mhz│  200 Mhz  │ 266 Mhz  │ Computer  │$");
constexpr auto TableRule1 = cp437("├──────────────┼───────┼───────────┼──────────┼───────────┤$");
constexpr auto TableOne = cp437("│   One pattern│ 106 % │   218 %   │   272 %  │       %   │$");
constexpr auto TableRule2 = cp437("├──────────────┼───────┼───────────┼──────────┼───────────┤$");
constexpr auto TableTwo = cp437("│  Two patterns│ ----- │   113 %   │   160 %  │       %   │$");
constexpr auto TableRule3 = cp437("├──────────────┼───────┼───────────┼──────────┼───────────┤$");
constexpr auto TableThree = cp437("│Three patterns│ ----- │    77 %   │   111 %  │       %   │$");
constexpr auto TableBottom = cp437("└──────────────┴───────┴───────────┴──────────┴───────────┘$");

constexpr std::uint8_t TableFirstRow = 6;
// These rows follow from the order of the table's lines: TableOne is the fifth, so it lands on 6 +
// 4 = 10, and the rules between put the others at 12 and 14. A line added to the table moves them.
constexpr std::uint8_t OnePatternRow = 10;
constexpr std::uint8_t TwoPatternsRow = 12;
constexpr std::uint8_t ThreePatternsRow = 14;

struct Explanation {
  std::uint8_t row;
  std::uint8_t column;
  const char* text;
};

constexpr std::array<Explanation, 7> Explanations{{
    {17, 11, "The test shows real computers performance in % of needed.$"},
    {18, 9, "Minimally acceptable performance is considered as 100%. When the$"},
    {19, 9, "performance value is < 100 %  comparison results will be false.$"},
    {20, 11, "The productivity can considerably be reduced by any active$"},
    {21, 9, "application, therefore it is so important to close applications$"},
    {22, 9, "and disable screen saver before the comparison start.$"},
    {24, 33, "Press any key$"},
}};

// One timed call of the kernel for `pattern_count` patterns.
std::uint16_t time_kernel(std::size_t pattern_count) {
  state::AppState& app = state::app();
  app.comparison.timing_start_ticks = static_cast<std::uint16_t>(pc::bios::tick_count());
  // Read directly before the call, so that filling the buffers stays outside the measured time.
  app.comparison.timing_start_ns = pc::fine_time_ns();
  compare_block(pattern_count);
  return performance_percent();
}

// With replace_zero, a 0 gives way to a text of 11 characters, which fills the cell exactly and
// covers its % sign. The one-pattern row is measured on any machine and keeps its number.
void show_figure(std::uint8_t row, std::uint16_t percent, bool replace_zero) {
  console::set_cursor(row, FigureColumn);
  console::print_decimal(percent, 3);
  if (replace_zero && percent == 0) {
    console::print_at(row, ThisComputerColumn, "MMX request$");
  }
}

}  // namespace

// Overwrites the live, history and pattern codes in AppState with noise, so their earlier contents
// are lost.
void run_performance_test() {
  state::AppState& app = state::app();
  console::clear_screen();
  console::draw_header_line();
  console::print_at(12, 27, "Please Wait Few Seconds...$");
  console::hide_cursor();

  kernels::build_agreement_table(app.kernel.agreement_table);
  console::fill_random(app.kernel.live_code);
  console::fill_random(app.kernel.history_code);
  for (kernels::EncodedSignal& slot : app.kernel.pattern_codes) {
    console::fill_random(slot);
  }
  std::array<std::uint16_t, 3> percent{};  // one, two, three patterns; 0: not measured
  percent[0] = time_kernel(1);             // the plain form without MMX
  // Without MMX the entries for two and three patterns stay 0, which show_figure later turns into
  // its message.
  if (app.startup.has_mmx == 1) {
    for (std::size_t count = 2; count <= 3; ++count) {
      // The live and history codes get new noise for each count, while the pattern codes stay as
      // filled above.
      console::fill_random(app.kernel.live_code);
      console::fill_random(app.kernel.history_code);
      percent[count - 1] = time_kernel(count);
    }
  }

  console::print_at(3, 29, "PERFORMANCE (average)$");
  const std::array<const char*, 10> table{
      TableTop.text(),   TableHeading1.text(), TableHeading2.text(), TableRule1.text(),
      TableOne.text(),   TableRule2.text(),    TableTwo.text(),      TableRule3.text(),
      TableThree.text(), TableBottom.text()};
  for (std::size_t i = 0; i < table.size(); ++i) {
    console::print_at(static_cast<std::uint8_t>(TableFirstRow + i), TableColumn, table[i]);
  }
  for (const std::uint8_t row :
       {std::uint8_t{7}, std::uint8_t{8}, OnePatternRow, TwoPatternsRow, ThreePatternsRow}) {
    console::paint_attr(row, ThisComputerColumn, ThisComputerWidth, console::BrightText);
  }
  // The figures go in after the table, whose lines would otherwise blank them.
  show_figure(ThreePatternsRow, percent[2], true);
  show_figure(TwoPatternsRow, percent[1], true);
  show_figure(OnePatternRow, percent[0], false);
  for (const Explanation& line : Explanations) {
    console::print_at(line.row, line.column, line.text);
  }
  console::paint_attr(24, 33, 13, console::BrightText);
  console::hide_cursor();
  // Drops keys typed during the measurement, which would otherwise end the screen before it could
  // be read.
  pc::dos::flush_keyboard();
  while (!pc::bios::keystroke_status()) {
  }
}

}  // namespace live
