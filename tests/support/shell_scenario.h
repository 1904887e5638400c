#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "support/fake_audio.h"
#include "support/machine_fixture.h"

namespace shell_testing {

// Set-1 make codes.
inline constexpr std::uint8_t EscKey = 0x01;
inline constexpr std::uint8_t BackspaceKey = 0x0E;
inline constexpr std::uint8_t EnterKey = 0x1C;
inline constexpr std::uint8_t CtrlKey = 0x1D;
inline constexpr std::uint8_t SpaceKey = 0x39;
inline constexpr std::uint8_t F1Key = 0x3B;
inline constexpr std::uint8_t HomeKey = 0x47;
inline constexpr std::uint8_t UpKey = 0x48;
inline constexpr std::uint8_t LeftKey = 0x4B;
inline constexpr std::uint8_t RightKey = 0x4D;
inline constexpr std::uint8_t DownKey = 0x50;

inline constexpr std::size_t PatternFileBytes = 18'476;
inline constexpr std::size_t PromptSamples = 36'864;
inline constexpr double SampleRateHz = 6144.0;

// The whole program on a headless machine in virtual time, driven by keys at fixed steps: the
// first key passes the voice prompt into the main menu, and checks run between keys.
class ShellScenario : public testing_support::MachineTest {
 protected:
  static constexpr double KeyStep = 0.05;

  ShellScenario();

  // A file of `bytes` bytes in the program's directory; 18,476 makes the pattern present.
  void make_pattern_file(int pattern, std::size_t bytes = PatternFileBytes);

  // The key that ends the voice prompt, at `at_seconds` (default: before the first prompt).
  void enter_menu_at(double at_seconds);
  // Sends scan codes in one instant, one step after the previous key (the first key enters the
  // menu at 0.5 s unless enter_menu_at came first).
  void press_codes(std::vector<std::uint8_t> codes);
  // A key's make and break.
  void press(std::uint8_t make_code);
  // Two keys in the same instant, before the program can take the first.
  void press_together(std::uint8_t first, std::uint8_t second);
  void press_with_ctrl(std::uint8_t make_code);
  void type(const std::string& text);
  // Lets `seconds` pass before the next key.
  void pause(double seconds) { last_key_at += seconds; }
  // Runs `check` on the machine thread half a step after the last key; it must run.
  void then(std::function<void()> check);

  // Runs the program; 10 s after the last key the machine is powered off.
  pc::RunOutcome run();
  // Esc, Enter (EXIT from the menu's key loop), then runs the program to its end.
  pc::RunOutcome run_to_exit();

  // The menu cells whose whole span carries the highlight.
  std::vector<std::uint16_t> highlighted_cells();
  // A screen row as the PC shows it, in UTF-8, trailing blanks dropped.
  std::string screen_row(int row);
  // The character bytes of `count` cells from (row, column).
  std::string cells(int row, int column, int count);
  // A row's attributes, one letter a cell: . 07, d 08, B 0F, h 70, H 78, ? anything else.
  std::string attribute_codes(int row);
  pc::ScreenSnapshot published_screen();

  // Everything the card's output carried, one sample per frame of the card's clock.
  std::shared_ptr<testing_support::RecordingOutput> output =
      std::make_shared<testing_support::RecordingOutput>();
  double last_key_at = 0;
};

// Where a playback of the voice prompt starts in the output (its first samples match), as
// sample positions.
std::vector<std::size_t> prompt_positions(const std::vector<std::uint8_t>& output);
std::vector<std::uint8_t> voice_prompt();

}  // namespace shell_testing
