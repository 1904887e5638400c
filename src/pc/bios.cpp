/*
 * Provides the PC's BIOS services for screen, keyboard and time on top of the emulated Machine.
 * Screen calls share one cursor and take one of two paths: character and attribute bytes in the
 * text buffer, or glyphs drawn as pixels in graphics mode. Scan codes come in through
 * keyboard_interrupt and leave as keystrokes through keystroke_status and read_keystroke. Calls
 * that a program repeats in a loop let the machine idle, and tick_count leaves a flag that tells
 * keystroke_status how long it may do so.
 */
#include "pc/bios.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pc/kbc8042.h"
#include "pc/machine.h"

namespace pc {

namespace {

constexpr std::uint8_t Bell = 7;
constexpr std::uint8_t Backspace = 8;
constexpr std::uint8_t LineFeed = 10;
constexpr std::uint8_t CarriageReturn = 13;
constexpr std::uint8_t Blank = 0x20;
constexpr std::uint8_t AcknowledgeBit = 0x80;
constexpr std::uint8_t NonSpecificEoi = 0x20;

}  // namespace

Bios::Bios(Machine& machine) : machine_(machine) {}

// A cell is two bytes, character then attribute, in reading order. Nothing is checked here, so the
// caller must pass a position on the screen.
std::uint8_t* Bios::cell(int row, int column) {
  return machine_.vga().text_buffer() + 2 * (row * TextColumns + column);
}

void Bios::set_video_mode(std::uint8_t mode) {
  // Any mode other than GraphicsMode is treated as text.
  video_mode_ = mode == GraphicsMode ? GraphicsMode : TextMode;
  machine_.vga().set_mode(graphics() ? VideoMode::Graphics : VideoMode::Text);
  if (!graphics()) {
    std::uint8_t* text = machine_.vga().text_buffer();
    for (int i = 0; i < TextCells; ++i) {
      text[2 * i] = Blank;
      text[2 * i + 1] = NormalAttribute;
    }
  }
  cursor_ = {};
}

void Bios::set_cursor(std::uint8_t row, std::uint8_t column) {
  cursor_ = {row, column};
}

void Bios::write_character(std::uint8_t character, std::uint8_t attribute, std::uint16_t count) {
  if (graphics()) {
    // Repeats run on along the row; the cursor stays.
    const int end = std::min(cursor_.column + count, GraphicsTextColumns);
    // A count past the right edge is cut, not wrapped, and a cursor below the last row draws
    // nothing.
    for (int column = cursor_.column; column < end && cursor_.row < GraphicsTextRows; ++column) {
      machine_.vga().draw_glyph(column, cursor_.row, machine_.font().glyphs[character],
                                attribute & 0x0F);
    }
    return;
  }
  // Repeats run on from the cursor in reading order; the cursor stays.
  const int start = cursor_.row * TextColumns + cursor_.column;
  // Stops at the last cell of the screen: on 80 by 25, a count of 5 from row 24, column 78 writes
  // cells 1998 and 1999 only.
  const int end = std::min(start + count, TextCells);
  std::uint8_t* text = machine_.vga().text_buffer();
  for (int i = start; i < end; ++i) {
    text[2 * i] = character;
    text[2 * i + 1] = attribute;
  }
}

std::uint16_t Bios::read_character() const {
  if (graphics()) {
    if (cursor_.row >= GraphicsTextRows || cursor_.column >= GraphicsTextColumns) {
      return 0;
    }
    const auto pattern = machine_.vga().cell_pattern(cursor_.column, cursor_.row);
    const auto& glyphs = machine_.font().glyphs;
    // Graphics memory holds no character codes, so the cell's pixels are compared with the font.
    // Of two identical glyphs the lower code is found, and a cell matching none gives 0.
    const auto match = std::find(glyphs.begin(), glyphs.end(), pattern);
    return match == glyphs.end() ? 0 : static_cast<std::uint16_t>(match - glyphs.begin());
  }
  const int at = cursor_.row * TextColumns + cursor_.column;
  const std::uint8_t* text = machine_.vga().text_buffer();
  // Attribute in the high byte, character in the low: an 'A' with attribute 0x07 reads as 0x0741.
  return static_cast<std::uint16_t>((text[2 * at + 1] << 8) | text[2 * at]);
}

void Bios::scroll_up() {
  if (graphics()) {
    machine_.vga().scroll_graphics_text();
    return;
  }
  std::uint8_t* text = machine_.vga().text_buffer();
  // Source and destination overlap by all but one row, which memmove allows and memcpy does not.
  std::memmove(text, text + 2 * TextColumns, 2 * TextColumns * (TextRows - 1));
  for (int column = 0; column < TextColumns; ++column) {
    std::uint8_t* last = cell(TextRows - 1, column);
    last[0] = Blank;
    last[1] = NormalAttribute;
  }
}

void Bios::put_at_cursor(std::uint8_t character, std::uint8_t colour) {
  // set_cursor stores any row, so one below the screen is caught here.
  if (cursor_.row >= rows()) {
    return;
  }
  if (graphics()) {
    machine_.vga().draw_glyph(cursor_.column, cursor_.row, machine_.font().glyphs[character],
                              colour & 0x0F);
  } else {
    cell(cursor_.row, cursor_.column)[0] = character;  // printing never changes colours
  }
}

void Bios::write_pixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  if (graphics()) {
    machine_.vga().write_pixel(x, y, colour & 0x0F);
  }
}

std::uint8_t Bios::read_pixel(std::uint16_t x, std::uint16_t y) const {
  return graphics() ? machine_.vga().read_pixel(x, y) : 0;
}

void Bios::teletype(std::uint8_t character, std::uint8_t colour) {
  switch (character) {
    case Bell:
      return;
    case Backspace:
      // Only moves the cursor: nothing is erased, and it does not go back to the row above.
      if (cursor_.column > 0) {
        --cursor_.column;
      }
      return;
    case CarriageReturn:
      cursor_.column = 0;
      return;
    case LineFeed:
      break;
    default:
      put_at_cursor(character, colour);
      // A character in the last column, 79 of 80, is written first; then the column returns to 0
      // and the code below moves to the next row. A line feed takes the same way but keeps its
      // column.
      if (++cursor_.column < columns()) {
        return;
      }
      cursor_.column = 0;
      break;
  }
  if (cursor_.row + 1 < rows()) {
    ++cursor_.row;
  } else {
    scroll_up();
    // Also brings back a cursor that was set below the last row.
    cursor_.row = static_cast<std::uint8_t>(rows() - 1);
  }
}

void Bios::keyboard_interrupt() {
  Machine& machine = Machine::current();
  PortBus& ports = machine.ports();
  // The scan code is fetched before the acknowledge pulse, which sets bit 7 of port B and then
  // restores it to tell the keyboard that the code was taken.
  const std::uint8_t code = ports.in(KeyboardController::DataPort);
  const std::uint8_t control = ports.in(KeyboardController::ControlPortB);
  ports.out(KeyboardController::ControlPortB, control | AcknowledgeBit);
  ports.out(KeyboardController::ControlPortB, control);
  machine.bios().keyboard_.handle_scan_code(code);
  // Without this end of interrupt the controller would hold back further keyboard interrupts.
  ports.out(InterruptControllers::MasterCommandPort, NonSpecificEoi);
}

void Bios::drain_keyboard() {
  machine_.safe_point();
  // With interrupts disabled the waiting codes could not be delivered and the loop would not end,
  // hence the second condition.
  while (machine_.keyboard().has_waiting_codes() && machine_.cpu().interrupts_enabled()) {
    machine_.safe_point();
  }
}

std::optional<std::uint16_t> Bios::keystroke_status() {
  machine_.safe_point();
  // Reading the flag also clears it, so it holds for one poll after each tick_count.
  const bool ticks_watched = std::exchange(ticks_watched_, false);
  // A handler that looks for a key must not wait in the middle of its interrupt.
  if (keyboard_.empty() && !machine_.in_interrupt_handler()) {
    // Nothing to report until a key, an interrupt or (where the program watches them) a tick
    // can change the answer; virtual time only moves on a little, so every such loop ends.
    if (machine_.clock().mode() == ClockMode::Virtual) {
      machine_.idle_for(KeyPollIdle);
    } else if (ticks_watched) {
      machine_.idle_for(machine_.wall_clock().until_next_tick());
    } else {
      machine_.idle();
    }
  }
  // Looked up after idling, so a key that arrived meanwhile is reported by this same call. It
  // stays in the buffer for read_keystroke.
  return keyboard_.peek();
}

std::uint16_t Bios::read_keystroke() {
  machine_.safe_point();
  while (keyboard_.empty()) {
    machine_.idle();
  }
  // The loop ends only with a key in the buffer, so there is a value to take.
  return *keyboard_.take();
}

std::uint32_t Bios::tick_count() {
  std::uint32_t ticks = machine_.wall_clock().ticks_since_midnight();
  // A first read in a new tick returns at once; only a repeated one waits, so a loop polling for a
  // change gets it without spinning.
  if (last_tick_read_ == ticks) {
    // Polled again within the same tick: let the machine idle until it changes.
    machine_.idle_for(machine_.wall_clock().until_next_tick());
    ticks = machine_.wall_clock().ticks_since_midnight();
  }
  last_tick_read_ = ticks;
  ticks_watched_ = true;
  return ticks;
}

void Bios::wait_us(std::uint32_t delay_us) {
  // Converted before multiplying, because 32 bits of nanoseconds would overflow beyond about 4.29
  // s.
  machine_.wait_for(static_cast<Nanoseconds>(delay_us) * 1000);
}

}  // namespace pc
