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

std::uint8_t* Bios::cell(int row, int column) {
  return machine_.vga().text_buffer() + 2 * (row * TextColumns + column);
}

void Bios::set_video_mode(std::uint8_t mode) {
  video_mode_ = mode;
  std::uint8_t* text = machine_.vga().text_buffer();
  for (int i = 0; i < TextCells; ++i) {
    text[2 * i] = Blank;
    text[2 * i + 1] = NormalAttribute;
  }
  cursor_ = {};
}

void Bios::set_cursor(std::uint8_t row, std::uint8_t column) {
  cursor_ = {row, column};
}

void Bios::write_character(std::uint8_t character, std::uint8_t attribute, std::uint16_t count) {
  // Repeats run on from the cursor in reading order; the cursor stays.
  const int start = cursor_.row * TextColumns + cursor_.column;
  const int end = std::min(start + count, TextCells);
  std::uint8_t* text = machine_.vga().text_buffer();
  for (int i = start; i < end; ++i) {
    text[2 * i] = character;
    text[2 * i + 1] = attribute;
  }
}

std::uint16_t Bios::read_character() const {
  const int at = cursor_.row * TextColumns + cursor_.column;
  const std::uint8_t* text = machine_.vga().text_buffer();
  return static_cast<std::uint16_t>((text[2 * at + 1] << 8) | text[2 * at]);
}

void Bios::scroll_up() {
  std::uint8_t* text = machine_.vga().text_buffer();
  std::memmove(text, text + 2 * TextColumns, 2 * TextColumns * (TextRows - 1));
  for (int column = 0; column < TextColumns; ++column) {
    std::uint8_t* last = cell(TextRows - 1, column);
    last[0] = Blank;
    last[1] = NormalAttribute;
  }
}

void Bios::teletype(std::uint8_t character) {
  switch (character) {
    case Bell:
      return;
    case Backspace:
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
      // Text mode keeps the cell's attribute: printing never changes colours.
      if (cursor_.row < TextRows) {
        cell(cursor_.row, cursor_.column)[0] = character;
      }
      if (++cursor_.column < TextColumns) {
        return;
      }
      cursor_.column = 0;
      break;
  }
  if (cursor_.row + 1 < TextRows) {
    ++cursor_.row;
  } else {
    scroll_up();
    cursor_.row = TextRows - 1;
  }
}

void Bios::keyboard_interrupt() {
  Machine& machine = Machine::current();
  PortBus& ports = machine.ports();
  const std::uint8_t code = ports.in(KeyboardController::DataPort);
  const std::uint8_t control = ports.in(KeyboardController::ControlPortB);
  ports.out(KeyboardController::ControlPortB, control | AcknowledgeBit);
  ports.out(KeyboardController::ControlPortB, control);
  machine.bios().keyboard_.handle_scan_code(code);
  ports.out(InterruptControllers::MasterCommandPort, NonSpecificEoi);
}

void Bios::drain_keyboard() {
  machine_.safe_point();
  while (machine_.keyboard().has_waiting_codes() && machine_.cpu().interrupts_enabled()) {
    machine_.safe_point();
  }
}

std::optional<std::uint16_t> Bios::keystroke_status() {
  machine_.safe_point();
  const bool ticks_watched = std::exchange(ticks_watched_, false);
  if (keyboard_.empty()) {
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
  return keyboard_.peek();
}

std::uint16_t Bios::read_keystroke() {
  machine_.safe_point();
  while (keyboard_.empty()) {
    machine_.idle();
  }
  return *keyboard_.take();
}

std::uint32_t Bios::tick_count() {
  std::uint32_t ticks = machine_.wall_clock().ticks_since_midnight();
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
  machine_.wait_for(static_cast<Nanoseconds>(delay_us) * 1000);
}

}  // namespace pc
