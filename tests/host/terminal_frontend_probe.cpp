// The terminal front end over a stand-in for the machine that shows one text screen and records
// the scan codes it is sent:
//   terminal_frontend_probe CODES
// runs the front end on the terminal it is started in, writes each code to the file CODES in
// hexadecimal as it comes, and exits with the front end's status once Ctrl+F12 or a signal
// powers the stand-in off.
#include <cstdio>
#include <iostream>
#include <string_view>

#include "host/terminal/terminal_frontend.h"
#include "host/warnings.h"
#include "stand_in_link.h"

namespace {

constexpr std::string_view ScreenText = "The probe's screen";
constexpr std::uint8_t LightGrey = 0x07;

pc::ScreenSnapshot probe_screen() {
  pc::ScreenSnapshot screen;
  for (std::size_t cell = 0; cell < static_cast<std::size_t>(pc::TextCells); ++cell) {
    screen.cells[cell * 2] =
        static_cast<std::uint8_t>(cell < ScreenText.size() ? ScreenText[cell] : ' ');
    screen.cells[cell * 2 + 1] = LightGrey;
  }
  screen.cursor_row = pc::TextRows;  // hidden
  screen.generation = 1;
  return screen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: terminal_frontend_probe CODES\n";
    return 2;
  }
  std::FILE* codes = std::fopen(argv[1], "w");
  if (codes == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  host::testing::StandInLink link(probe_screen(), codes);
  const host::Warnings warnings;
  const int status = host::run_terminal_frontend(link, nullptr, warnings);
  std::fclose(codes);
  return status;
}
