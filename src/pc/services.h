#pragma once

#include <cstdint>
#include <optional>

#include "pc/service_types.h"

// What the program sees of the machine it runs on: ports, memory, the processor, and the BIOS
// and DOS services. Every call acts on the machine running on the calling thread.
namespace pc {

std::uint8_t port_in(std::uint16_t port);
void port_out(std::uint16_t port, std::uint8_t value);
std::uint8_t* physical(std::uint32_t address);

void cli();
void sti();
// A safe point for long computations: pending interrupts are taken here.
void poll_interrupts();
// HLT: returns after the next interrupt or event; a wait on a flag that a handler sets.
void halt();

// The machine's fine clock, nanoseconds since power-on: for timing work to below a BIOS tick.
std::uint64_t fine_time_ns();

std::uint32_t read_flags();
void write_flags(std::uint32_t flags);
CpuidResult cpuid(std::uint32_t function);

}  // namespace pc

namespace pc::bios {

void set_video_mode(std::uint8_t mode);
void set_cursor(std::uint8_t row, std::uint8_t column);
void write_character(std::uint8_t character, std::uint8_t attribute, std::uint16_t count);
std::uint16_t read_character();
// Teletype output; in graphics the character is drawn in `colour`.
void teletype(std::uint8_t character, std::uint8_t colour);
// Mode 0x12 only: the pixel at column x, row y.
void write_pixel(std::uint16_t x, std::uint16_t y, std::uint8_t colour);
std::uint8_t read_pixel(std::uint16_t x, std::uint16_t y);
std::optional<std::uint16_t> keystroke_status();
std::uint16_t read_keystroke();
std::uint32_t tick_count();
void wait_us(std::uint32_t delay_us);

}  // namespace pc::bios

namespace pc::dos {

void print_text(const char* text);
void display_output(std::uint8_t character);
void direct_console_output(std::uint8_t character);
bool input_status();
void flush_keyboard();
InterruptHandler get_vector(std::uint8_t vector);
void set_vector(std::uint8_t vector, InterruptHandler handler);
DosDate get_date();
DosTime get_time();
bool make_directory(const char* name);
std::optional<std::uint16_t> create_file(const char* name);
std::optional<std::uint16_t> open_file(const char* name, OpenMode mode);
std::uint16_t read_file(std::uint16_t handle, void* buffer, std::uint16_t count);
std::uint16_t write_file(std::uint16_t handle, const void* buffer, std::uint16_t count);
std::optional<std::uint32_t> seek_file(std::uint16_t handle, std::int32_t offset,
                                       SeekOrigin origin);
bool close_file(std::uint16_t handle);
bool rename_file(const char* old_name, const char* new_name);
bool delete_file(const char* name);
[[noreturn]] void terminate(std::uint8_t return_code);

}  // namespace pc::dos
