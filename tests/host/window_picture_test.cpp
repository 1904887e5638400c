/*
 * Checks the window's drawing arithmetic without opening a window: screens become pictures, times
 * become blink phases and window sizes become placements. The picture tests build a snapshot in
 * memory, render it and compare dots with the glyph bits and palette entries worked out here. The
 * blink and scaling tests run tables of inputs and expected results instead. No test leaves state
 * for another.
 */
#include "host/window/window_picture.h"

#include <gtest/gtest.h>

#include "test_font.h"

namespace host {
namespace {

// Pixels lie row after row, so (2, 1) in a picture 640 wide is index 642. An x past the width is
// not caught here: it lands in the next row.
pc::Rgb at(const Picture& picture, int x, int y) {
  return picture.pixels.at(static_cast<std::size_t>(y * picture.width + x));
}

// A failed check on this bool cannot print the two colours, so the callers in loops add the
// position to the message.
bool same(pc::Rgb a, pc::Rgb b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue;
}

void put(pc::ScreenSnapshot& screen, int row, int column, std::uint8_t character,
         std::uint8_t attribute) {
  // A cell is two bytes, character then attribute: row 24, column 79 is cell 1999, at bytes 3998
  // and 3999.
  const auto cell = static_cast<std::size_t>(row * pc::TextColumns + column) * 2;
  screen.cells[cell] = character;
  screen.cells[cell + 1] = attribute;
}

// Every dot of a text cell: the glyph's dots in the foreground, the rest in the background.
void expect_cell(const Picture& picture, const pc::Font8x16& font, int row, int column,
                 std::uint8_t character, std::uint8_t foreground, std::uint8_t background) {
  for (int line = 0; line < 16; ++line) {
    for (int dot = 0; dot < 8; ++dot) {
      // The top bit of a glyph's byte is its leftmost dot.
      const bool lit =
          (font.glyphs[character][static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0;
      // A fatal assertion leaves only this helper, so a wrong cell reports its first bad dot and
      // the calling test goes on to its next cell.
      ASSERT_TRUE(same(at(picture, column * 8 + dot, row * 16 + line),
                       pc::DefaultPalette[lit ? foreground : background]))
          << "row " << row << " column " << column << " line " << line << " dot " << dot;
    }
  }
}

TEST(WindowPicture, TextCellsAreTheFontsDotsInTheAttributesColours) {
  const pc::Font8x16 font = testing::distinct_font();
  pc::ScreenSnapshot screen;
  put(screen, 0, 0, 'Q', 0x1E);     // yellow on blue
  put(screen, 24, 79, 0xDB, 0x4F);  // white on red, the last cell
  put(screen, 12, 40, 'x', 0x70);
  screen.cursor_row = pc::TextRows;  // hidden
  const Picture picture = render_picture(screen, font, {});
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 400);
  expect_cell(picture, font, 0, 0, 'Q', 0x0E, 0x01);
  expect_cell(picture, font, 24, 79, 0xDB, 0x0F, 0x04);
  expect_cell(picture, font, 12, 40, 'x', 0x00, 0x07);
  // A cell that was never written must come out black, which also catches the 'x' beside it
  // spilling over.
  expect_cell(picture, font, 12, 41, 0, 0x00, 0x00);
}

TEST(WindowPicture, BlinkHidesTheForegroundAndTheCursorIsTwoLinesInIt) {
  const pc::Font8x16 font = testing::distinct_font();
  pc::ScreenSnapshot screen;
  // 0x9C splits into bit 7 for blinking, background 1 and foreground 0x0C, so the background must
  // not come out as 9.
  put(screen, 3, 5, 'B', 0x9C);  // blinking light red on blue
  put(screen, 7, 9, 'c', 0x2E);
  screen.cursor_row = 7;
  screen.cursor_column = 9;

  const Picture shown = render_picture(screen, font, {true, true});
  expect_cell(shown, font, 3, 5, 'B', 0x0C, 0x01);
  const Picture hidden = render_picture(screen, font, {false, false});
  // Hidden means the glyph's dots take the background colour, so the whole cell is expected in
  // colour 1.
  expect_cell(hidden, font, 3, 5, 'B', 0x01, 0x01);
  expect_cell(hidden, font, 7, 9, 'c', 0x0E, 0x02);  // cursor off

  for (int line = 0; line < 16; ++line) {
    for (int dot = 0; dot < 8; ++dot) {
      const bool lit = (font.glyphs['c'][static_cast<std::size_t>(line)] & (0x80 >> dot)) != 0;
      // On the cursor's lines all eight dots take the foreground, whether the glyph lights them or
      // not.
      const bool cursor = line == CursorFirstLine || line == CursorLastLine;
      EXPECT_TRUE(same(at(shown, 9 * 8 + dot, 7 * 16 + line),
                       pc::DefaultPalette[cursor || lit ? 0x0E : 0x02]))
          << line << ' ' << dot;
    }
  }
}

TEST(WindowPicture, OnlyAVisibleCursorOrABlinkingCharacterMakesTheScreenBlink) {
  pc::ScreenSnapshot screen;
  screen.cursor_row = pc::TextRows;
  EXPECT_FALSE(blinks(screen));
  put(screen, 24, 79, 'x', 0x8F);
  EXPECT_TRUE(blinks(screen));
  // With bit 7 cleared again, the cursor moved onto the screen is the only thing left that can
  // blink.
  put(screen, 24, 79, 'x', 0x0F);
  screen.cursor_row = 24;
  screen.cursor_column = 79;
  EXPECT_TRUE(blinks(screen));
  EXPECT_FALSE(blinks(testing::graphics_screen(testing::black_pixels())));
}

TEST(WindowPicture, GraphicsIsEveryPixelInThePalette) {
  auto pixels = testing::black_pixels();
  testing::put_pixel(*pixels, 0, 0, 9);
  testing::put_pixel(*pixels, 639, 479, 12);
  testing::put_pixel(*pixels, 320, 184, 10);
  // An empty font will do, since the expected colours come from the pixels alone.
  const Picture picture = render_picture(testing::graphics_screen(pixels), pc::Font8x16{}, {});
  ASSERT_EQ(picture.height, 480);
  EXPECT_TRUE(same(at(picture, 0, 0), pc::DefaultPalette[9]));
  EXPECT_TRUE(same(at(picture, 639, 479), pc::DefaultPalette[12]));
  EXPECT_TRUE(same(at(picture, 320, 184), pc::DefaultPalette[10]));
  // The neighbour of a coloured pixel stays black, so a smeared or doubled dot would show.
  EXPECT_TRUE(same(at(picture, 321, 184), pc::DefaultPalette[0]));
}

TEST(WindowBlink, FollowsTheVgasFrameCounts) {
  // 70 frames a second: the cursor changes every 8 frames (about 114 ms), characters every 16.
  const struct {
    // Times are rounded up to whole milliseconds: 8 frames last 114.29 ms, so 114 is still the
    // first phase and 115 the next. At 1000 ms frame 70 is showing, and frame 72 comes at 1028.57,
    // hence 29 ms to wait.
    std::uint64_t ms;
    BlinkPhase phase;
    std::uint64_t until_next;
  } cases[] = {
      {0, {true, true}, 115},   {114, {true, true}, 1},    {115, {false, true}, 114},
      {228, {false, true}, 1},  {229, {true, false}, 114}, {343, {false, false}, 115},
      {458, {true, true}, 114}, {1000, {true, true}, 29},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(blink_phase_at(c.ms), c.phase) << c.ms;
    EXPECT_EQ(ms_until_next_blink(c.ms), c.until_next) << c.ms;
    // Checking the cursor is enough, because characters change only at every second cursor change.
    EXPECT_NE(blink_phase_at(c.ms + c.until_next).cursor_on, c.phase.cursor_on) << c.ms;
  }
}

// Spare space is halved, rounding down, to centre the picture. When shrinking, the tighter side of
// the window sets a 4:3 size and fractions are dropped: 640 x 479 allows a width of 638.67, so
// 638, with 1 pixel at the left.
TEST(WindowScaling, WholeFactorsNearestTheMonitorsShapeCentredAndShrunkOnlyWhenTooSmall) {
  constexpr Scaling Sharp = Scaling::WholeDots;
  constexpr Scaling Shrunk = Scaling::AreaAverage;
  const struct {
    // The window's size in pixels comes first, then the picture's in dots; a placement lists left,
    // top, width and height before its scaling.
    int window_width, window_height, width, height;
    DotAspect aspect;
    Placement placement;
  } cases[] = {
      {1280, 960, 640, 480, GraphicsDotAspect, {{0, 0, 1280, 960}, Sharp}},
      {1280, 960, 640, 400, TextDotAspect, {{0, 80, 1280, 800}, Sharp}},   // 2 x 2.4 is not whole
      {3200, 2400, 640, 400, TextDotAspect, {{0, 0, 3200, 2400}, Sharp}},  // 5 x 6: the shape
      {1920, 1080, 640, 480, GraphicsDotAspect, {{320, 60, 1280, 960}, Sharp}},
      {1000, 700, 640, 480, GraphicsDotAspect, {{180, 110, 640, 480}, Sharp}},
      {1400, 1000, 640, 400, TextDotAspect, {{60, 100, 1280, 800}, Sharp}},
      {640, 480, 640, 480, GraphicsDotAspect, {{0, 0, 640, 480}, Sharp}},
      {640, 480, 640, 400, TextDotAspect, {{0, 40, 640, 400}, Sharp}},
      {640, 400, 640, 400, TextDotAspect, {{0, 0, 640, 400}, Sharp}},
      // One dot a pixel does not fit: shrunk to the monitor's shape, with every dot averaged in.
      {639, 480, 640, 480, GraphicsDotAspect, {{0, 0, 639, 479}, Shrunk}},
      {640, 479, 640, 480, GraphicsDotAspect, {{1, 0, 638, 479}, Shrunk}},
      {640, 399, 640, 400, TextDotAspect, {{54, 0, 532, 399}, Shrunk}},
      {400, 300, 640, 480, GraphicsDotAspect, {{0, 0, 400, 300}, Shrunk}},
      {400, 300, 640, 400, TextDotAspect, {{0, 0, 400, 300}, Shrunk}},
      {320, 240, 640, 480, GraphicsDotAspect, {{0, 0, 320, 240}, Shrunk}},
      {320, 240, 640, 400, TextDotAspect, {{0, 0, 320, 240}, Shrunk}},
      {600, 240, 640, 480, GraphicsDotAspect, {{140, 0, 320, 240}, Shrunk}},
      {500, 600, 640, 400, TextDotAspect, {{0, 112, 500, 375}, Shrunk}},
      {160, 120, 640, 400, TextDotAspect, {{0, 0, 160, 120}, Shrunk}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fit_picture(c.window_width, c.window_height, c.width, c.height, c.aspect),
              c.placement)
        << c.window_width << " x " << c.window_height << " for " << c.width << " x " << c.height;
  }
}

}  // namespace
}  // namespace host
