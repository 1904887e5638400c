#pragma once

#include <cstdint>
#include <vector>

#include "pc/font.h"
#include "pc/screen_snapshot.h"

namespace host {

// The VGA's blink, counted in frames of its 70 Hz refresh: the cursor is on for 8 frames and
// off for 8, blinking characters shown for 16 and hidden for 16.
inline constexpr int RefreshHz = 70;
inline constexpr int CursorBlinkFrames = 8;
inline constexpr int CharacterBlinkFrames = 16;

struct BlinkPhase {
  bool cursor_on = true;
  bool characters_on = true;
  bool operator==(const BlinkPhase&) const = default;
};

BlinkPhase blink_phase_at(std::uint64_t elapsed_ms);
// Milliseconds from `elapsed_ms` until the phase next changes.
std::uint64_t ms_until_next_blink(std::uint64_t elapsed_ms);

// Whether the picture of `screen` changes with the blink: a text screen with a visible cursor or
// a blinking character.
bool blinks(const pc::ScreenSnapshot& screen);

// The text cursor's scan lines in its 16-line cell, as the BIOS sets them for mode 3.
inline constexpr int CursorFirstLine = 13;
inline constexpr int CursorLastLine = 14;

// The PC's screen as the monitor showed it, one pixel per dot: text mode 640 x 400 (80 x 25 cells
// of 8 x 16), graphics 640 x 480.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<pc::Rgb> pixels;  // row by row from the top left
};

Picture render_picture(const pc::ScreenSnapshot& screen, const pc::Font8x16& font,
                       BlinkPhase blink);

// How tall one dot of the picture is against its width on the PC's 4:3 monitor, as a fraction:
// 400 text lines fill the height that 480 graphics lines do.
struct DotAspect {
  int height;
  int width;
};
inline constexpr DotAspect TextDotAspect{6, 5};
inline constexpr DotAspect GraphicsDotAspect{1, 1};

struct Rectangle {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const Rectangle&) const = default;
};

// How the picture's dots become the window's pixels.
enum class Scaling {
  WholeDots,    // each dot a block of whole pixels, as sharp as the PC's monitor
  AreaAverage,  // shrunk: each pixel the average of the dots it covers, so no row or column drops
};

struct Placement {
  Rectangle rectangle;
  Scaling scaling = Scaling::WholeDots;
  bool operator==(const Placement&) const = default;
};

// Where a picture of `width` x `height` dots goes in a window, centred: scaled by the largest
// whole factor across that fits, with the whole factor down nearest to the dot aspect; in a
// window too small for one dot a pixel, shrunk by area average to fit with the aspect kept.
Placement fit_picture(int window_width, int window_height, int width, int height, DotAspect aspect);

}  // namespace host
