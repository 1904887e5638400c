#pragma once

#include <cstdint>
#include <optional>

#include "pc/bios_keyboard.h"
#include "pc/clock.h"
#include "pc/font.h"
#include "pc/screen_snapshot.h"

namespace pc {

class Machine;

struct CursorPosition {
  std::uint8_t row = 0;
  std::uint8_t column = 0;
};

// The PC BIOS services the program calls: video (text mode 3 and graphics mode 0x12), keyboard
// and timer. The keyboard buffer is filled by the BIOS's own IRQ 1 handler on vector 9.
// In graphics the character services draw the machine's 8 x 16 font into 80 x 30 cells, the glyph
// in the colour given on black, and read a character back by matching the cell's pixels against
// the font, as the BIOS does; DOS console output there draws in colour 7. A mode other than 0x12
// is taken as mode 3.
class Bios {
 public:
  static constexpr std::uint8_t TextMode = 0x03;
  static constexpr std::uint8_t GraphicsMode = 0x12;
  static constexpr std::uint8_t ConsoleColour = 0x07;
  static constexpr std::uint8_t KeyboardVector = 0x09;
  static constexpr std::uint8_t NormalAttribute = 0x07;
  // In virtual time, how far a keyboard status poll that finds nothing moves the clock.
  static constexpr Nanoseconds KeyPollIdle = 1'000'000;

  explicit Bios(Machine& machine);

  // Video.
  void set_video_mode(std::uint8_t mode);
  std::uint8_t video_mode() const { return video_mode_; }
  void set_cursor(std::uint8_t row, std::uint8_t column);
  CursorPosition cursor() const { return cursor_; }
  void write_character(std::uint8_t character, std::uint8_t attribute, std::uint16_t count);
  // (attribute << 8) | character at the cursor; in graphics the attribute byte is 0 and a cell
  // that shows no character of the font reads as 0.
  std::uint16_t read_character() const;
  // `colour` is used in graphics only: text mode keeps the cell's attribute.
  void teletype(std::uint8_t character, std::uint8_t colour = ConsoleColour);
  void write_pixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
  std::uint8_t read_pixel(std::uint16_t x, std::uint16_t y) const;

  // Keyboard.
  std::optional<std::uint16_t> keystroke_status();
  std::uint16_t read_keystroke();
  BiosKeyboard& keyboard() { return keyboard_; }
  // Delivers every key the keyboard has sent so far into the buffer.
  void drain_keyboard();
  static void keyboard_interrupt();

  // Timer.
  std::uint32_t tick_count();
  void wait_us(std::uint32_t delay_us);

 private:
  bool graphics() const { return video_mode_ == GraphicsMode; }
  int rows() const { return graphics() ? GraphicsTextRows : TextRows; }
  int columns() const { return graphics() ? GraphicsTextColumns : TextColumns; }
  void scroll_up();
  // Puts a character at the cursor without moving it, in graphics in `colour`.
  void put_at_cursor(std::uint8_t character, std::uint8_t colour);
  std::uint8_t* cell(int row, int column);

  Machine& machine_;
  std::uint8_t video_mode_ = TextMode;
  CursorPosition cursor_;
  BiosKeyboard keyboard_;
  std::optional<std::uint32_t> last_tick_read_;
  // The tick count was read since the last keyboard status poll: the program is waiting for a
  // key or a tick, so a poll that finds no key waits for either.
  bool ticks_watched_ = false;
};

}  // namespace pc
