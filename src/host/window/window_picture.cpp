/*
 * Turns a snapshot of the PC's screen into RGB dots and works out where those dots go in a window.
 * Elapsed milliseconds become a count of refresh frames, from which both the blink phase and the
 * wait until its next change follow, so a caller that sleeps for that wait wakes in a new phase.
 * The functions keep no state between calls.
 */
#include "host/window/window_picture.h"

#include <algorithm>

namespace host {

namespace {

constexpr std::uint64_t MsPerSecond = 1000;
constexpr std::uint8_t BlinkBit = 0x80;
constexpr std::uint8_t ForegroundBits = 0x0F;
constexpr std::uint8_t BackgroundBits = 0x07;
constexpr int BackgroundShift = 4;
constexpr std::uint8_t LeftmostDot = 0x80;

std::uint64_t frame_at(std::uint64_t elapsed_ms) {
  // Multiplied before dividing, so only the final count is truncated: 114 ms gives 7980 / 1000 =
  // frame 7, and 115 ms gives frame 8.
  return elapsed_ms * RefreshHz / MsPerSecond;
}

}  // namespace

BlinkPhase blink_phase_at(std::uint64_t elapsed_ms) {
  const std::uint64_t frame = frame_at(elapsed_ms);
  // Even spans are the shown ones, so both start on at 0 ms; at frame 16 the cursor is on again
  // while the characters go off.
  return {frame / CursorBlinkFrames % 2 == 0, frame / CharacterBlinkFrames % 2 == 0};
}

std::uint64_t ms_until_next_blink(std::uint64_t elapsed_ms) {
  // The cursor's phase changes at every multiple of its frames, the characters' at every other.
  const std::uint64_t next_frame =
      (frame_at(elapsed_ms) / CursorBlinkFrames + 1) * CursorBlinkFrames;
  // Rounded up, because a wait that ended a millisecond early would still find the old frame: from
  // 0 ms, frame 8 is due at (8000 + 69) / 70 = 115 ms. The result is at least 1.
  const std::uint64_t at_ms = (next_frame * MsPerSecond + RefreshHz - 1) / RefreshHz;
  return at_ms - elapsed_ms;
}

bool blinks(const pc::ScreenSnapshot& screen) {
  // A graphics snapshot without pixels counts as text, by the same test as in render_picture, so
  // the two agree on what is shown.
  if (screen.mode == pc::VideoMode::Graphics && screen.pixels) {
    return false;
  }
  if (screen.cursor_row < pc::TextRows && screen.cursor_column < pc::TextColumns) {
    return true;
  }
  for (std::size_t cell = 0; cell < pc::TextCells; ++cell) {
    if ((screen.cells[cell * 2 + 1] & BlinkBit) != 0) {
      return true;
    }
  }
  return false;
}

Picture render_picture(const pc::ScreenSnapshot& screen, const pc::Font8x16& font,
                       BlinkPhase blink) {
  Picture picture;
  picture.width = pc::GraphicsWidth;
  if (screen.mode == pc::VideoMode::Graphics && screen.pixels) {
    picture.height = pc::GraphicsHeight;
    picture.pixels.reserve(pc::GraphicsPixels);
    for (const std::uint8_t colour : *screen.pixels) {
      picture.pixels.push_back(pc::DefaultPalette[colour & ForegroundBits]);
    }
    return picture;
  }
  picture.height = pc::TextRows * pc::GlyphHeight;
  picture.pixels.resize(static_cast<std::size_t>(picture.width) *
                        static_cast<std::size_t>(picture.height));
  const bool cursor_shown =
      blink.cursor_on && screen.cursor_row < pc::TextRows && screen.cursor_column < pc::TextColumns;
  for (int row = 0; row < pc::TextRows; ++row) {
    for (int column = 0; column < pc::TextColumns; ++column) {
      const std::size_t cell = static_cast<std::size_t>(row * pc::TextColumns + column) * 2;
      const std::uint8_t character = screen.cells[cell];
      const std::uint8_t attribute = screen.cells[cell + 1];
      // The top bit means blinking, which leaves three bits for the background: 0x9F is colour 15
      // on colour 1, blinking.
      const std::uint8_t background = (attribute >> BackgroundShift) & BackgroundBits;
      std::uint8_t foreground = attribute & ForegroundBits;
      const bool cursor_here =
          cursor_shown && row == screen.cursor_row && column == screen.cursor_column;
      // Taken before a hidden character's foreground turns into its background, so that the cursor
      // stays visible on it.
      const std::uint8_t cursor_colour = foreground;
      if ((attribute & BlinkBit) != 0 && !blink.characters_on) {
        foreground = background;
      }
      for (int line = 0; line < pc::GlyphHeight; ++line) {
        std::uint8_t dots = font.glyphs[character][static_cast<std::size_t>(line)];
        const bool cursor_line = cursor_here && line >= CursorFirstLine && line <= CursorLastLine;
        pc::Rgb* out = &picture.pixels[static_cast<std::size_t>(row * pc::GlyphHeight + line) *
                                           static_cast<std::size_t>(picture.width) +
                                       static_cast<std::size_t>(column * pc::GlyphWidth)];
        for (int dot = 0; dot < pc::GlyphWidth; ++dot) {
          const bool lit = (dots & LeftmostDot) != 0;
          dots = static_cast<std::uint8_t>(dots << 1);
          const std::uint8_t colour = cursor_line ? cursor_colour : lit ? foreground : background;
          out[dot] = pc::DefaultPalette[colour];
        }
      }
    }
  }
  return picture;
}

Placement fit_picture(int window_width, int window_height, int width, int height,
                      DotAspect aspect) {
  const auto centred = [&](int shown_width, int shown_height, Scaling scaling) {
    return Placement{{(window_width - shown_width) / 2, (window_height - shown_height) / 2,
                      shown_width, shown_height},
                     scaling};
  };
  // Starts at the largest factor the width allows and steps down until the height fits too. Text
  // of 640 x 400 in a 1920 x 1200 window: 3 across needs 4 down, 1600 lines, too many; 2 across
  // takes 2 down, giving 1280 x 800 at (320, 200).
  for (int across = std::max(1, window_width / width); across >= 1; --across) {
    // The whole factor down nearest to across × the aspect, rounded half up.
    const int down = std::max(1, (2 * across * aspect.height + aspect.width) / (2 * aspect.width));
    if (width * across <= window_width && height * down <= window_height) {
      return centred(width * across, height * down, Scaling::WholeDots);
    }
  }
  // Too small for whole factors: the largest picture of the monitor's shape that fits.
  const long shown_height_at_full_width = static_cast<long>(window_width) * height * aspect.height /
                                          (static_cast<long>(width) * aspect.width);
  // The full width is used if the height it needs fits, otherwise the height sets the size. Text
  // in a 320 x 300 window needs 240 lines, so it sits at (0, 30).
  if (shown_height_at_full_width <= window_height) {
    return centred(window_width, std::max(1, static_cast<int>(shown_height_at_full_width)),
                   Scaling::AreaAverage);
  }
  const long shown_width = static_cast<long>(window_height) * width * aspect.width /
                           (static_cast<long>(height) * aspect.height);
  return centred(std::max(1, static_cast<int>(shown_width)), window_height, Scaling::AreaAverage);
}

}  // namespace host
