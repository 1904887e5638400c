/*
 * Answers the program's DOS calls by passing console output, keyboard checks, vectors and the date
 * and time to the machine's BIOS, vector table and wall clock. Nothing is cached here, so each
 * call sees the machine's state at that moment.
 */
#include "pc/dos.h"

#include <cstdint>
#include <utility>

#include "pc/machine.h"

namespace pc {

namespace {

constexpr char TextTerminator = '$';

}  // namespace

Dos::Dos(Machine& machine, int directory_fd, std::shared_ptr<DiskSpace> disk_space,
         DiskNotices disk_notices)
    : machine_(machine), files_(directory_fd, std::move(disk_space), std::move(disk_notices)) {}

void Dos::print_text(const char* text) {
  // Only '$' ends the text: a zero byte is sent to the screen like any other character, so the
  // caller must supply the '$'.
  for (const char* c = text; *c != TextTerminator; ++c) {
    machine_.bios().teletype(static_cast<std::uint8_t>(*c));
  }
}

void Dos::display_output(std::uint8_t character) {
  machine_.bios().teletype(character);
}

void Dos::direct_console_output(std::uint8_t character) {
  machine_.bios().teletype(character);
}

bool Dos::input_status() {
  return machine_.bios().keystroke_status().has_value();
}

void Dos::flush_keyboard() {
  machine_.bios().drain_keyboard();
  machine_.bios().keyboard().flush();
}

InterruptHandler Dos::get_vector(std::uint8_t vector) const {
  return machine_.vectors()[vector];
}

void Dos::set_vector(std::uint8_t vector, InterruptHandler handler) {
  machine_.vectors()[vector] = handler;
}

DosDate Dos::get_date() const {
  const CivilTime now = machine_.wall_clock().now();
  return DosDate{static_cast<std::uint16_t>(now.year), static_cast<std::uint8_t>(now.month),
                 static_cast<std::uint8_t>(now.day), static_cast<std::uint8_t>(day_of_week(now))};
}

DosTime Dos::get_time() const {
  const CivilTime now = machine_.wall_clock().now();
  return DosTime{static_cast<std::uint8_t>(now.hour), static_cast<std::uint8_t>(now.minute),
                 static_cast<std::uint8_t>(now.second), static_cast<std::uint8_t>(now.hundredths)};
}

void Dos::terminate(std::uint8_t return_code) {
  // Closing first writes out appended bytes still pending and tells of failed saves. The throw
  // then unwinds the program's own frames up to Machine::run, which turns it into the outcome.
  files_.close_all();
  throw MachineStop{return_code, false};
}

}  // namespace pc
