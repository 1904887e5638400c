/*
 * Feeds scan codes to the comparison screen's key handler and checks what they leave behind. Each
 * case sets the volume, threshold and check-file switch, draws the screen, and sends its keys in
 * order. The settings, the port log and the redrawn fields are then compared with the expected
 * values. The bounds exercised are 0 and 31 for the volume, 0 and 99 for the threshold.
 */
#include "live/comparison_keyboard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "console/text_screen.h"
#include "live/comparison_screen.h"
#include "pc/machine.h"
#include "state/app_state.h"
#include "support/machine_fixture.h"

namespace {

// These are the codes sent when a key goes down. The release code has 0x80 added, so 0xC8 and 0xAE
// in the OtherBytes case are the releases of Up and C.
constexpr std::uint8_t Up = 0x48;
constexpr std::uint8_t Down = 0x50;
constexpr std::uint8_t PgUp = 0x49;
constexpr std::uint8_t PgDn = 0x51;
constexpr std::uint8_t C = 0x2E;

struct Settings {
  int volume;
  int threshold;
  int check_files;
};

// The name becomes part of the test's name, so it must be unique and hold only letters and digits.
// The field strings include padding: numbers are right-aligned in two columns, and "No " has a
// trailing blank that must overwrite the last letter of "Yes".
struct KeyCase {
  const char* name;
  Settings before;
  std::vector<std::uint8_t> keys;
  Settings after;
  bool mixer_written;
  const char* volume_field;     // row 5, columns 39 and 40
  const char* threshold_field;  // row 7, columns 39 and 40
  const char* check_field;      // row 6, columns 39 to 41
};

class ComparisonKeyboardTest : public testing_support::MachineTest,
                               public ::testing::WithParamInterface<KeyCase> {};

TEST_P(ComparisonKeyboardTest, KeysChangeTheSettingsWithinTheirBounds) {
  const KeyCase& c = GetParam();
  std::vector<pc::PortAccess> log;
  Settings after{};
  run_program([&] {
    state::AppState& app = state::app();
    app.input.volume = static_cast<std::uint8_t>(c.before.volume);
    app.comparison.comparison_threshold = static_cast<std::uint8_t>(c.before.threshold);
    app.comparison.check_files_enabled = static_cast<std::uint8_t>(c.before.check_files);
    console::clear_screen();
    live::draw_comparison_screen();
    // Logging starts only after the screen is drawn, so the log holds just the port accesses made
    // while the keys are handled.
    machine().ports().start_log();
    for (const std::uint8_t key : c.keys) {
      live::act_on_comparison_key(key);
    }
    log = machine().ports().take_log();
    after = {app.input.volume, app.comparison.comparison_threshold,
             app.comparison.check_files_enabled};
  });
  EXPECT_EQ(after.volume, c.after.volume);
  EXPECT_EQ(after.threshold, c.after.threshold);
  EXPECT_EQ(after.check_files, c.after.check_files);
  // A write to this port counts as a mixer update. Up at 31 must cause none because the volume
  // stays the same, and the threshold and check-file keys must cause none either.
  const bool mixer_written = std::any_of(log.begin(), log.end(), [](const pc::PortAccess& a) {
    return a.direction == pc::PortDirection::Write && a.port == 0x224;
  });
  EXPECT_EQ(mixer_written, c.mixer_written);
  EXPECT_EQ(row_text(5).substr(39, 2), c.volume_field);
  EXPECT_EQ(row_text(7).substr(39, 2), c.threshold_field);
  EXPECT_EQ(row_text(6).substr(39, 3), c.check_field);
}

// Extra presses at a bound are ignored, not wrapped: Down three times from 1 gives 0, 0, 0. C
// toggles, so three presses turn 0 into 1 and ten presses bring 1 back to 1.
INSTANTIATE_TEST_SUITE_P(
    Keys, ComparisonKeyboardTest,
    ::testing::Values(
        KeyCase{"UpAt31", {31, 27, 0}, {Up}, {31, 27, 0}, false, "31", "27", "No "},
        KeyCase{"DownFrom31", {31, 27, 0}, {Up, Down}, {30, 27, 0}, true, "30", "27", "No "},
        KeyCase{"DownToZero", {1, 27, 0}, {Down, Down, Down}, {0, 27, 0}, true, " 0", "27", "No "},
        KeyCase{
            "ThreePgUp", {28, 27, 0}, {PgUp, PgUp, PgUp}, {28, 30, 0}, false, "28", "30", "No "},
        KeyCase{"PgUpAt99", {28, 99, 0}, {PgUp}, {28, 99, 0}, false, "28", "99", "No "},
        KeyCase{"PgDnToZero", {28, 1, 0}, {PgDn, PgDn}, {28, 0, 0}, false, "28", " 0", "No "},
        KeyCase{"ThreeC", {28, 27, 0}, {C, C, C}, {28, 27, 1}, false, "28", "27", "Yes"},
        KeyCase{"TenC",
                {28, 27, 1},
                {C, C, C, C, C, C, C, C, C, C},
                {28, 27, 1},
                false,
                "28",
                "27",
                "Yes"},
        // The grey keys' prefix, Esc's press, releases, Ctrl, Alt, Del: nothing happens.
        KeyCase{"OtherBytes",
                {28, 27, 0},
                {0xE0, 0x01, 0xC8, 0x1D, 0x38, 0x53, 0xAE},
                {28, 27, 0},
                false,
                "28",
                "27",
                "No "}),
    [](const ::testing::TestParamInfo<KeyCase>& param) { return param.param.name; });

}  // namespace
