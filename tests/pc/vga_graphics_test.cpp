#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "pc/machine.h"
#include "pc/services.h"
#include "support/machine_fixture.h"

namespace {

constexpr std::uint16_t SequencerIndex = 0x3C4;
constexpr std::uint16_t SequencerData = 0x3C5;
constexpr std::uint8_t MapMask = 2;

void set_map_mask(std::uint8_t planes) {
  pc::port_out(SequencerIndex, MapMask);
  pc::port_out(SequencerData, planes);
}

// Glyph c has c in its top row and a frame below, so that every glyph differs and none is blank.
std::shared_ptr<pc::Font8x16> distinct_font() {
  auto font = std::make_shared<pc::Font8x16>();
  for (std::size_t code = 0; code < 256; ++code) {
    font->glyphs[code].fill(0x81);
    font->glyphs[code][0] = static_cast<std::uint8_t>(code);
  }
  return font;
}

class VgaGraphicsTest : public testing_support::MachineTest {
 protected:
  VgaGraphicsTest() { config.font = distinct_font(); }
};

// The writes the signal monitor makes: a write changes only the planes the map mask enables, and
// a read gives the colour of all four, so a trace dot crosses the grid and leaves it whole.
TEST_F(VgaGraphicsTest, PixelWritesChangeOnlyTheMaskedPlanes) {
  const struct {
    std::uint8_t before;
    std::uint8_t map_mask;
    std::uint8_t written;
    std::uint8_t after;
  } cases[] = {
      {0, 0x0A, 10, 10},  // trace on black
      {9, 0x0A, 10, 11},  // trace on a grid dot
      {10, 0x0A, 0, 0},   // trace erased
      {11, 0x0A, 9, 9},   // grid dot given back
      {9, 0x0A, 0, 1},    // a plain erase would damage the grid
      {0, 0x0C, 12, 12},  // red line
      {12, 0x0C, 0, 0},  {9, 0x0C, 12, 13}, {5, 0x0F, 14, 14},  // all planes: the colour as written
      {7, 0x00, 15, 7},                                         // no plane: nothing
  };
  run_program([&] {
    pc::bios::set_video_mode(0x12);
    for (const auto& c : cases) {
      SCOPED_TRACE(testing::Message() << "colour " << int{c.before} << ", mask " << int{c.map_mask}
                                      << ", written " << int{c.written});
      set_map_mask(0x0F);
      pc::bios::write_pixel(321, 200, c.before);
      set_map_mask(c.map_mask);
      pc::bios::write_pixel(321, 200, c.written);
      EXPECT_EQ(pc::bios::read_pixel(321, 200), c.after);
      EXPECT_EQ(pc::bios::read_pixel(320, 200), 0);  // the byte's other pixels stay
      EXPECT_EQ(pc::bios::read_pixel(322, 200), 0);
    }
  });
}

TEST_F(VgaGraphicsTest, SettingAModeClearsItsScreenAndTheRegisters) {
  run_program([&] {
    pc::bios::set_video_mode(0x12);
    set_map_mask(0x02);
    pc::bios::write_pixel(0, 0, 15);
    pc::bios::set_cursor(5, 5);
    pc::bios::set_video_mode(0x12);
    EXPECT_EQ(pc::bios::read_pixel(0, 0), 0);
    pc::port_out(SequencerIndex, MapMask);
    EXPECT_EQ(pc::port_in(SequencerData), 0x0F);

    pc::bios::write_pixel(639, 479, 12);
    pc::Machine::current().publish_screen();
    const pc::ScreenSnapshot graphics = pc::Machine::current().screen();
    EXPECT_EQ(graphics.mode, pc::VideoMode::Graphics);
    ASSERT_TRUE(graphics.pixels);
    EXPECT_EQ(graphics.pixels->back(), 12);
    EXPECT_EQ(graphics.pixels->front(), 0);

    pc::bios::set_video_mode(0x03);
    pc::Machine::current().publish_screen();
    const pc::ScreenSnapshot text = pc::Machine::current().screen();
    EXPECT_EQ(text.mode, pc::VideoMode::Text);
    EXPECT_FALSE(text.pixels);
    EXPECT_EQ(text.cells[0], ' ');
    EXPECT_EQ(text.cells[1], 0x07);
    EXPECT_EQ(pc::bios::read_pixel(639, 479), 0);  // no planes in text mode
  });
}

// The monitor reads back a label's character and writes it again in yellow.
TEST_F(VgaGraphicsTest, TextInGraphicsIsDrawnInItsColourAndReadBackFromThePixels) {
  run_program([&] {
    pc::bios::set_video_mode(0x12);
    pc::bios::set_cursor(23, 37);
    pc::dos::print_text("Enter$");
    EXPECT_EQ(pc::bios::read_pixel(37 * 8, 23 * 16 + 1), 7);  // the console's colour
    pc::bios::set_cursor(23, 38);
    EXPECT_EQ(pc::bios::read_character(), 'n');
    pc::bios::teletype(static_cast<std::uint8_t>(pc::bios::read_character()), 14);
    EXPECT_EQ(pc::bios::read_pixel(38 * 8, 23 * 16 + 1), 14);
    EXPECT_EQ(pc::bios::read_pixel(38 * 8 + 1, 23 * 16 + 1), 0);  // the glyph's background
    pc::bios::set_cursor(23, 38);
    EXPECT_EQ(pc::bios::read_character(), 'n');

    pc::bios::write_pixel(38 * 8 + 3, 23 * 16 + 5, 10);  // a trace dot across the letter
    EXPECT_EQ(pc::bios::read_character(), 0);
    pc::bios::set_cursor(29, 79);
    EXPECT_EQ(pc::bios::read_character(), 0);  // a blank cell is no character of this font

    pc::bios::write_character('Q', 0x0F, 3);  // repeats stop at the row's end
    EXPECT_EQ(pc::bios::read_character(), 'Q');
    EXPECT_EQ(pc::bios::read_pixel(0, 29 * 16 + 1), 0);
  });
}

TEST_F(VgaGraphicsTest, TeletypeScrollsTheGraphicsScreenAtItsLastRow) {
  run_program([&] {
    pc::bios::set_video_mode(0x12);
    pc::bios::set_cursor(29, 0);
    pc::bios::teletype('A', 15);
    pc::bios::teletype('\r', 15);
    pc::bios::teletype('\n', 15);
    pc::bios::set_cursor(28, 0);
    EXPECT_EQ(pc::bios::read_character(), 'A');
    pc::bios::set_cursor(29, 0);
    EXPECT_EQ(pc::bios::read_character(), 0);
  });
}

}  // namespace
