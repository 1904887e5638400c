/*
 * Gives the program plain functions for reaching its machine: every call looks up the current
 * machine, picks one of its parts (ports, memory, clock, processor, BIOS or DOS) and hands over
 * its arguments and the result unchanged. No state is kept here, so ranges, waits and failures are
 * settled by the part that is reached.
 */
#include "pc/services.h"

#include "pc/machine.h"

namespace pc {

namespace {
// Looked up again at each call instead of being kept in a static, so a call follows whichever
// machine is current at that moment.
Machine& machine() {
  return Machine::current();
}
}  // namespace

std::uint8_t port_in(std::uint16_t port) {
  return machine().ports().in(port);
}
void port_out(std::uint16_t port, std::uint8_t value) {
  machine().ports().out(port, value);
}
// The raw pointer carries no length and later accesses through it bypass this layer, so the caller
// has to know how far it may go.
std::uint8_t* physical(std::uint32_t address) {
  return machine().memory().at(address);
}

void cli() {
  machine().set_interrupts_enabled(false);
}
void sti() {
  machine().set_interrupts_enabled(true);
}
void poll_interrupts() {
  machine().safe_point();
}
// An event other than the awaited one can end the wait, so callers test their flag in a loop
// around this call.
void halt() {
  machine().idle();
}
std::uint64_t fine_time_ns() {
  return machine().clock().now();
}

std::uint32_t read_flags() {
  return machine().cpu().flags();
}
void write_flags(std::uint32_t flags) {
  machine().cpu().write_flags(flags);
}
CpuidResult cpuid(std::uint32_t function) {
  return machine().cpu().identify(function);
}

namespace bios {

void set_video_mode(std::uint8_t mode) {
  machine().bios().set_video_mode(mode);
}
void set_cursor(std::uint8_t row, std::uint8_t column) {
  machine().bios().set_cursor(row, column);
}
void write_character(std::uint8_t character, std::uint8_t attribute, std::uint16_t count) {
  machine().bios().write_character(character, attribute, count);
}
std::uint16_t read_character() {
  return machine().bios().read_character();
}
void teletype(std::uint8_t character, std::uint8_t colour) {
  machine().bios().teletype(character, colour);
}
void write_pixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour) {
  machine().bios().write_pixel(x, y, colour);
}
std::uint8_t read_pixel(std::uint16_t x, std::uint16_t y) {
  return machine().bios().read_pixel(x, y);
}
// Optional because there may be no keystroke to report; read_keystroke returns a plain value and
// cannot say so.
std::optional<std::uint16_t> keystroke_status() {
  return machine().bios().keystroke_status();
}
std::uint16_t read_keystroke() {
  return machine().bios().read_keystroke();
}
std::uint32_t tick_count() {
  return machine().bios().tick_count();
}
void wait_us(std::uint32_t delay_us) {
  machine().bios().wait_us(delay_us);
}

}  // namespace bios

namespace dos {

void print_text(const char* text) {
  machine().dos().print_text(text);
}
void display_output(std::uint8_t character) {
  machine().dos().display_output(character);
}
void direct_console_output(std::uint8_t character) {
  machine().dos().direct_console_output(character);
}
bool input_status() {
  return machine().dos().input_status();
}
void flush_keyboard() {
  machine().dos().flush_keyboard();
}
InterruptHandler get_vector(std::uint8_t vector) {
  return machine().dos().get_vector(vector);
}
// Does not hand back the handler it replaces: a caller that wants to restore it must call
// get_vector first.
void set_vector(std::uint8_t vector, InterruptHandler handler) {
  machine().dos().set_vector(vector, handler);
}
DosDate get_date() {
  return machine().dos().get_date();
}
DosTime get_time() {
  return machine().dos().get_time();
}
bool make_directory(const char* name) {
  return machine().dos().make_directory(name);
}
// An empty result is the only sign of failure here. Test the optional itself, not the number in
// it, since a handle of 0 is still a result.
std::optional<std::uint16_t> create_file(const char* name) {
  return machine().dos().create_file(name);
}
std::optional<std::uint16_t> open_file(const char* name, OpenMode mode) {
  return machine().dos().open_file(name, mode);
}
// The 16-bit count limits one call to 65,535 bytes, so 100,000 bytes take at least two calls. The
// buffer must have room for count bytes.
std::uint16_t read_file(std::uint16_t handle, void* buffer, std::uint16_t count) {
  return machine().dos().read_file(handle, buffer, count);
}
std::uint16_t write_file(std::uint16_t handle, const void* buffer, std::uint16_t count) {
  return machine().dos().write_file(handle, buffer, count);
}
// The offset is signed so that it can reach backwards from Current or End.
std::optional<std::uint32_t> seek_file(std::uint16_t handle, std::int32_t offset,
                                       SeekOrigin origin) {
  return machine().dos().seek_file(handle, offset, origin);
}
bool close_file(std::uint16_t handle) {
  return machine().dos().close_file(handle);
}
bool rename_file(const char* old_name, const char* new_name) {
  return machine().dos().rename_file(old_name, new_name);
}
bool delete_file(const char* name) {
  return machine().dos().delete_file(name);
}
// Declared [[noreturn]], so the call below must not return either: running off the end here would
// be undefined behaviour.
void terminate(std::uint8_t return_code) {
  machine().dos().terminate(return_code);
}

}  // namespace dos

}  // namespace pc
