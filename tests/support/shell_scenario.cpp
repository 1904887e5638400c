/*
 * Turns a list of keystrokes and checks into a timed script for the whole program and runs it. The
 * time of the last key is the shared state: each press moves it on by one step, and checks and the
 * power-off are placed relative to it. Scripts are therefore written in order and run last. The
 * remaining helpers read the screen as text, raw bytes or attribute letters, and find the voice
 * prompt in the recorded sound.
 */
#include "support/shell_scenario.h"

#include <algorithm>
#include <fstream>
#include <functional>

#include "host/terminal/cp437.h"
#include "shell/main_menu.h"
#include "shell/startup.h"
#include "state/voice_prompt_samples.h"

namespace shell_testing {

namespace {

// Row and column count from 0, and the width is the number of columns that the highlight must
// cover.
struct CellSpan {
  int row;
  int column;
  int width;
};

// Where each of the 16 menu cells lies.
constexpr CellSpan MenuCellSpans[16] = {
    {9, 13, 15},  {11, 25, 15}, {11, 41, 15}, {11, 57, 15}, {13, 25, 15}, {13, 41, 15},
    {13, 57, 15}, {15, 25, 15}, {15, 41, 15}, {15, 57, 15}, {17, 13, 12}, {17, 30, 3},
    {17, 46, 3},  {17, 62, 3},  {19, 13, 18}, {21, 13, 6},
};

constexpr std::size_t PromptHeadSamples = 2048;  // holds the start of the speech

// One letter per attribute lets a test compare a stretch of colours as a string. An unlisted
// attribute gives '?', which matches none of the known letters.
char attribute_code(std::uint8_t attribute) {
  switch (attribute) {
    case 0x07:
      return '.';
    case 0x08:
      return 'd';
    case 0x0F:
      return 'B';
    case 0x70:
      return 'h';
    case 0x78:
      return 'H';
    default:
      return '?';
  }
}

// Keys in a row have consecutive scan codes, so the position is added to the row's first code: 'e'
// is at 2 in the second row, giving 0x10 + 2 = 0x12. Capitals and shifted signs are not in the
// rows and fail the test.
std::uint8_t scan_code_of(char c) {
  static const std::string rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`",
                                     "\\zxcvbnm,./"};
  static const std::uint8_t firsts[] = {0x02, 0x10, 0x1E, 0x2B};
  if (c == ' ') {
    return SpaceKey;
  }
  for (int r = 0; r < 4; ++r) {
    const std::size_t at = rows[r].find(c);
    if (at != std::string::npos) {
      return static_cast<std::uint8_t>(firsts[r] + at);
    }
  }
  ADD_FAILURE() << "no unshifted key for " << c;
  return SpaceKey;
}

}  // namespace

ShellScenario::ShellScenario() {
  // Must be set before the machine is created, as the configuration is read then.
  config.output = output;
}

void ShellScenario::make_pattern_file(int pattern, std::size_t bytes) {
  std::ofstream file(directory / ("pattern" + std::to_string(pattern) + ".wav"), std::ios::binary);
  // The file is raw 0x80 bytes, with no WAV header in spite of its extension.
  const std::string content(bytes, static_cast<char>(0x80));
  file.write(content.data(), static_cast<std::streamsize>(content.size()));
}

void ShellScenario::enter_menu_at(double at_seconds) {
  press_at(at_seconds, SpaceKey);
  last_key_at = at_seconds;
}

void ShellScenario::press_codes(std::vector<std::uint8_t> codes) {
  // Zero means that no key has been scheduled yet, so the script first gets past the opening
  // screen with a key at 0.5 s. A test that wants another moment calls enter_menu_at beforehand.
  if (last_key_at == 0) {
    enter_menu_at(0.5);
  }
  last_key_at += KeyStep;
  pc::Machine& m = machine();
  // The codes are copied into the event, which fires after this call has returned, and are pushed
  // with no machine time between them.
  m.clock().schedule_at(testing_support::seconds(last_key_at), [&m, codes] {
    for (const std::uint8_t code : codes) {
      m.push_scan_code(code);
    }
  });
}

void ShellScenario::press(std::uint8_t make_code) {
  press_codes({make_code, static_cast<std::uint8_t>(make_code | 0x80)});
}

// Both keystrokes share one event, so the second is already sent when the program handles the
// first.
void ShellScenario::press_together(std::uint8_t first, std::uint8_t second) {
  press_codes({first, static_cast<std::uint8_t>(first | 0x80), second,
               static_cast<std::uint8_t>(second | 0x80)});
}

void ShellScenario::press_with_ctrl(std::uint8_t make_code) {
  // Ctrl is released last, so it is down for the whole stroke of the other key.
  press_codes({CtrlKey, make_code, static_cast<std::uint8_t>(make_code | 0x80), CtrlKey | 0x80});
}

void ShellScenario::type(const std::string& text) {
  for (const char c : text) {
    press(scan_code_of(c));
  }
}

void ShellScenario::then(std::function<void()> check) {
  // Half a step leaves the program time to handle the last key and still comes before the next
  // one.
  check_at(last_key_at + KeyStep / 2, std::move(check));
}

pc::RunOutcome ShellScenario::run() {
  // A program that misses its way out is switched off rather than left running for ever.
  pc::Machine& m = machine();
  // The deadline is worked out from the last key at this point, so the script has to be complete
  // before the run.
  m.clock().schedule_at(testing_support::seconds(last_key_at + 10.0), [&m] { m.power_off(); });
  return m.run(shell::program_start);
}

pc::RunOutcome ShellScenario::run_to_exit() {
  // In the menu Esc moves to the last cell and Enter then chooses it. The script must have left
  // any editor by now, since an open one would ignore the Esc.
  press(EscKey);
  press(EnterKey);
  const pc::RunOutcome outcome = run();
  EXPECT_FALSE(outcome.powered_off) << "EXIT was not reached";
  return outcome;
}

std::vector<std::uint16_t> ShellScenario::highlighted_cells() {
  std::vector<std::uint16_t> cells;
  for (std::uint16_t cell = 0; cell < 16; ++cell) {
    const CellSpan& span = MenuCellSpans[cell];
    bool all = true;
    for (int k = 0; k < span.width; ++k) {
      // Tests the three background bits, so 0x70 and 0x78 both count as highlighted and 0x0F does
      // not. A single plain column rules the cell out.
      all = all && (attribute(span.row, span.column + k) & 0x70) == 0x70;
    }
    if (all) {
      cells.push_back(cell);
    }
  }
  return cells;
}

std::string ShellScenario::screen_row(int row) {
  std::string text;
  for (int column = 0; column < 80; ++column) {
    host::append_cp437_as_utf8(text, character(row, column));
  }
  // On a blank row the search gives npos, which plus 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::string ShellScenario::cells(int row, int column, int count) {
  std::string bytes;
  for (int k = 0; k < count; ++k) {
    bytes.push_back(static_cast<char>(character(row, column + k)));
  }
  return bytes;
}

std::string ShellScenario::attribute_codes(int row) {
  std::string codes;
  for (int column = 0; column < 80; ++column) {
    codes.push_back(attribute_code(attribute(row, column)));
  }
  return codes;
}

// Publishes first, so that the snapshot shows the screen as of this moment.
pc::ScreenSnapshot ShellScenario::published_screen() {
  machine().publish_screen();
  return machine().screen();
}

// Joins the buffers in order, as the prompt runs on from one into the next.
std::vector<std::uint8_t> voice_prompt() {
  const auto buffers = state::voice_prompt_buffers();
  std::vector<std::uint8_t> samples;
  for (const auto& buffer : buffers) {
    samples.insert(samples.end(), buffer.begin(), buffer.end());
  }
  return samples;
}

// Looks for the opening samples alone, so a prompt cut short is still found if at least 2048 of
// its samples were played.
std::vector<std::size_t> prompt_positions(const std::vector<std::uint8_t>& output) {
  static const std::vector<std::uint8_t> prompt = voice_prompt();
  const std::boyer_moore_searcher head(prompt.begin(), prompt.begin() + PromptHeadSamples);
  std::vector<std::size_t> positions;
  for (auto at = std::search(output.begin(), output.end(), head); at != output.end();
       at = std::search(at + 1, output.end(), head)) {
    positions.push_back(static_cast<std::size_t>(at - output.begin()));
  }
  return positions;
}

}  // namespace shell_testing
