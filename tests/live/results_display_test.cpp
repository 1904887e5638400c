/*
 * Feeds coincidence values and timings to the results display and checks the cells, counters and
 * files that result. The coincidence tests draw the comparison screen first, because values,
 * counters and borders are checked against its boxes. The performance cases need only a cleared
 * screen and a start time placed in the past.
 */
#include "live/results_display.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "console/text_screen.h"
#include "live/comparison_screen.h"
#include "pc/services.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

using testing_support::MachineTest;

class ResultsDisplayTest : public MachineTest {
 protected:
  // Runs `body` on a freshly drawn comparison screen.
  void on_screen(const std::function<void()>& body) {
    run_program([&] {
      console::clear_screen();
      live::draw_comparison_screen();
      body();
    });
  }
};

TEST_F(ResultsDisplayTest, ValuesScrollLeftKeepingTheirMarks) {
  on_screen([] {
    for (std::uint16_t value = 1; value <= 26; ++value) {
      live::show_coincidence(value, 2);
    }
  });
  // 26 values shown, 25 kept: 2 to 26, the oldest at columns 3 and 4.
  std::string expected;
  for (int value = 2; value <= 26; ++value) {
    // Each value takes three cells, right-aligned, so the 75 cells inside the box hold 25 of them.
    expected += (value < 10 ? "  " : " ") + std::to_string(value);
  }
  EXPECT_EQ(row_text(18).substr(2, 75), expected);
  EXPECT_EQ(row_text(18)[1], '\xB3');
  EXPECT_EQ(attribute(18, 72), 0x07);  // 25
  EXPECT_EQ(attribute(18, 75), 0x07);  // 26 below the threshold of 27
  // The highest value, 26, stays below the threshold of 27, so nothing was counted.
  EXPECT_EQ(row_text(17).substr(39, 3), "  0");
}

TEST_F(ResultsDisplayTest, AValueAtTheThresholdIsADetection) {
  on_screen([] {
    live::show_coincidence(26, 1);
    live::show_coincidence(27, 1);
    live::show_coincidence(7, 1);
  });
  EXPECT_EQ(row_text(14).substr(69, 8), "26 27  7");
  EXPECT_EQ(attribute(14, 69), 0x07);
  // 0x8F is bright white, 0x0F, with the top attribute bit set as well. Only the two digits of 27
  // carry it; 26 and 7 stay grey.
  EXPECT_EQ(attribute(14, 72), 0x8F);
  EXPECT_EQ(attribute(14, 73), 0x8F);
  EXPECT_EQ(attribute(14, 76), 0x07);
  EXPECT_EQ(row_text(13).substr(39, 3), "  1");
  EXPECT_TRUE(std::filesystem::exists(directory / "listing.lst"));
  EXPECT_FALSE(std::filesystem::exists(directory / "check1"));
}

TEST_F(ResultsDisplayTest, CheckFilesAreWrittenOnlyWhileSwitchedOn) {
  on_screen([] {
    state::app().comparison.comparison_threshold = 0;  // every value is a detection
    state::app().comparison.check_files_enabled = 1;
    live::show_coincidence(0, 3);
    state::app().comparison.check_files_enabled = 0;
    pc::bios::wait_us(60'000'000);
    live::show_coincidence(0, 3);
  });
  // Both zeros count as detections, but only the first came while check files were on. Listing
  // check3 throws if the directory was never made, so that fails the test too.
  EXPECT_EQ(row_text(21).substr(39, 3), "  2");
  int files = 0;
  for ([[maybe_unused]] const auto& entry :
       std::filesystem::directory_iterator(directory / "check3")) {
    ++files;
  }
  EXPECT_EQ(files, 1);
}

struct PerformanceCase {
  std::uint64_t elapsed_ns;
  std::uint16_t percent;
  const char* shown;
  std::uint8_t colour;
};

class PerformanceTest : public MachineTest,
                        public ::testing::WithParamInterface<PerformanceCase> {};

// A timer tick is 65536 / 1193180 s, about 54.9 ms. The cast drops the fraction of a nanosecond.
constexpr std::uint64_t ticks_ns(double ticks) {
  return static_cast<std::uint64_t>(ticks * 65536e9 / 1193180);
}

TEST_P(PerformanceTest, IsRealTimeOverElapsedTicksInPercent) {
  const PerformanceCase& c = GetParam();
  run_program([&] {
    console::clear_screen();
    // Ten seconds pass first so that the longest case, 55 ticks or about 3.02 s, still reaches
    // back to a moment within the run.
    pc::bios::wait_us(10'000'000);
    state::app().comparison.timing_start_ns = pc::fine_time_ns() - c.elapsed_ns;
    EXPECT_EQ(live::performance_percent(), c.percent);
    live::show_performance();
  });
  EXPECT_EQ(row_text(11).substr(39, 4), c.shown);
  EXPECT_EQ(attribute(11, 40), c.colour);
  EXPECT_EQ(attribute(11, 41), c.colour);
}

// The figures fit 5450 / ticks cut to a whole number: 54 gives 100, 55 gives 99, 27 gives 201 and
// 5 gives 1090. No elapsed time gives 9999 instead of a division by zero. Below 100 the colour
// changes to 0x8C.
INSTANTIATE_TEST_SUITE_P(Figures, PerformanceTest,
                         ::testing::Values(PerformanceCase{ticks_ns(54), 100, "100 ", 0x0F},
                                           PerformanceCase{ticks_ns(55), 99, " 99 ", 0x8C},
                                           PerformanceCase{ticks_ns(27), 201, "201 ", 0x0F},
                                           PerformanceCase{ticks_ns(5), 1090, "1090", 0x0F},
                                           PerformanceCase{0, 9999, "9999", 0x0F}));

}  // namespace
