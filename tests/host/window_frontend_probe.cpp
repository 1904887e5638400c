// The window front end over a stand-in for the machine that shows one graphics screen (a grid,
// a trace and a red line like the signal monitor's) and records the scan codes it is sent:
//   window_frontend_probe SCREEN.png
// writes that screen to SCREEN.png, opens the window, and when the window powers the stand-in
// off (Ctrl+F12 or the close button) ends the line of the codes it printed, in hexadecimal, as
// they came, and exits with the front end's status.
#include <cmath>
#include <cstdio>
#include <iostream>

#include "host/console_font.h"
#include "host/png_file.h"
#include "host/warnings.h"
#include "host/window/window_frontend.h"
#include "stand_in_link.h"

namespace {

void put(pc::GraphicsPixelArray& pixels, int x, int y, std::uint8_t colour) {
  pixels[static_cast<std::size_t>(y * pc::GraphicsWidth + x)] = colour;
}

pc::ScreenSnapshot monitor_like_screen() {
  auto pixels = std::make_shared<pc::GraphicsPixelArray>();
  pixels->fill(0);
  for (int x = 79; x <= 559; x += 3) {
    for (const int y : {55, 184, 312}) {
      put(*pixels, x, y, 9);
    }
  }
  int previous = 0;
  for (int i = 0; i < 480; ++i) {
    const int sample = 128 + static_cast<int>(100 * std::sin(i / 25.0));
    put(*pixels, 80 + i, sample + 56, 10);
    put(*pixels, 80 + i, 344, i < 479 && sample > previous ? 12 : 0);
    previous = sample;
  }
  for (int colour = 0; colour < 16; ++colour) {  // every colour of the palette, in the corner
    for (int y = 460; y < 480; ++y) {
      for (int x = colour * 8; x < colour * 8 + 8; ++x) {
        put(*pixels, x, y, static_cast<std::uint8_t>(colour));
      }
    }
  }
  pc::ScreenSnapshot screen;
  screen.mode = pc::VideoMode::Graphics;
  screen.pixels = pixels;
  screen.generation = 1;
  return screen;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: window_frontend_probe SCREEN.png\n";
    return 2;
  }
  const pc::ScreenSnapshot screen = monitor_like_screen();
  if (const auto written = host::write_graphics_png(argv[1], *screen.pixels); !written) {
    std::cerr << written.error() << "\n";
    return 2;
  }
  const common::Result<pc::Font8x16> font = host::load_system_font();
  host::testing::StandInLink link(screen, stdout);
  host::Warnings warnings;
  warnings.add("quorvel: the probe's warning");  // shown in the title, not on the screen
  const int status = host::run_window_frontend(link, font ? *font : pc::Font8x16{}, warnings);
  std::printf("\n");
  return status;
}
